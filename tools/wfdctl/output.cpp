// Text lines, the JSON document and the progress line.
#include "output.h"

#include "terminal.h"

namespace wfdctl {

Output::Output(bool json, bool compact) : json_(json), compact_(compact), progressAllowed_(StderrIsTerminal()) {}

void Output::Line(std::string_view text) {
    if (json_) return;
    EndProgress();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Output::Progress(std::string_view text) {
    if (!progressAllowed_) return;
    // Carriage return, then erase to the end of the line.
    std::fputs("\r\x1b[K", stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    progressShown_ = true;
}

void Output::EndProgress() {
    if (!progressShown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    progressShown_ = false;
}

void Output::Emit() {
    EndProgress();
    if (!json_) return;
    const std::string text = DocumentText(doc_, compact_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string DocumentText(const Json& doc, bool compact) {
    // Names and arguments are bytes from elsewhere (a driver, the command
    // line) and need not be UTF-8; a byte that is not becomes U+FFFD rather
    // than costing the document.
    return doc.dump(compact ? -1 : 2, ' ', false, Json::error_handler_t::replace);
}

std::string SecondsText(std::uint32_t ms) {
    const std::uint32_t whole = ms / 1000;
    const std::uint32_t fraction = ms % 1000;
    if (fraction % 100 == 0) return fmt::format("{}.{} s", whole, fraction / 100);
    if (fraction % 10 == 0) return fmt::format("{}.{:02} s", whole, fraction / 10);
    return fmt::format("{}.{:03} s", whole, fraction);
}

}  // namespace wfdctl
