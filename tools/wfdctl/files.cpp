// ReadWholeFile through the C runtime, whose errno carries the system's
// reason on Linux and on Windows alike.
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "errors.h"

namespace wfdctl {

namespace {
struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void CannotRead(std::string_view what, const std::string& path, std::string_view reason) {
    throw UsageError(fmt::format("{}: cannot read file \"{}\": {}", what, path, reason));
}
}  // namespace

std::string ReadWholeFile(const std::string& path, std::string_view what, std::size_t largest) {
    // Opening a directory succeeds on Linux and fails with "Permission
    // denied" on Windows; neither says what is wrong.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) CannotRead(what, path, "it is a directory");
    errno = 0;
    const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
    if (!file) CannotRead(what, path, errno != 0 ? std::strerror(errno) : "it cannot be opened");
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof(buffer), file.get());
        bytes.append(buffer, got);
        if (bytes.size() > largest) throw UsageError(fmt::format("{}: file \"{}\" holds more than {} bytes", what, path, largest));
        if (got < sizeof(buffer)) break;
    }
    if (std::ferror(file.get())) CannotRead(what, path, errno != 0 ? std::strerror(errno) : "a read failed");
    return bytes;
}

}  // namespace wfdctl
