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
    const std::string text = compact_ ? doc_.dump() : doc_.dump(2);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace wfdctl
