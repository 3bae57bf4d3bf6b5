#include "file_text.h"

#include <fstream>
#include <sstream>

namespace wfdctl {

// Through the stream buffer in one insertion rather than character
// iterators, whose inlined null checks GCC 12 reports at -O2.
std::optional<std::string> ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    // An empty file inserts nothing and sets failbit on the target only.
    if (file.peek() != std::ifstream::traits_type::eof() && !(text << file.rdbuf())) return std::nullopt;
    if (file.bad()) return std::nullopt;
    return std::move(text).str();
}

}  // namespace wfdctl
