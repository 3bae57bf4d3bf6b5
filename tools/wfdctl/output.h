// Where a command's results go: lines of text on standard output, or, with
// --json, one JSON document that the command fills and that is printed once
// at the end. The live progress line goes to standard error, and only when
// standard error is a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace wfdctl {

using Json = nlohmann::ordered_json;

class Output {
public:
    // `compact`: the document on one line (the shell prints one per line).
    explicit Output(bool json, bool compact = false);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool JsonMode() const { return json_; }

    // A line of text output; nothing in JSON mode.
    void Line(std::string_view text);
    template <typename... Args>
    void Print(fmt::format_string<Args...> format, Args&&... args) {
        Line(fmt::format(format, std::forward<Args>(args)...));
    }

    // The document of JSON mode (filled in text mode too, and then unused).
    Json& Doc() { return doc_; }

    // Replaces the progress line on a terminal; does nothing elsewhere.
    void Progress(std::string_view text);
    // Clears the progress line, if one is shown.
    void EndProgress();

    // Prints the document (JSON mode only).
    void Emit();

private:
    bool json_;
    bool compact_;
    bool progressShown_ = false;
    bool progressAllowed_;
    Json doc_ = Json::object();
};

// The text of a document as Emit prints it. Bytes that are not UTF-8 (a
// name as the driver gave it, a word as the user typed it) become U+FFFD,
// so that the document still prints and parses.
std::string DocumentText(const Json& doc, bool compact);

// A time given in milliseconds, in seconds with the digits it needs to be
// exact: "5.0 s", "0.2 s", "1.55 s", "0.016 s".
std::string SecondsText(std::uint32_t ms);

}  // namespace wfdctl
