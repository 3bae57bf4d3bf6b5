// The scenario at load: the variable, the file, and the report of a
// scenario that cannot be used.
#include "at_load.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "library_symbol.h"
#include "program_reports.h"

namespace vellox::sim {

namespace {
struct CloseFile {
    // unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose,
    // while a throw after the open still closes the file.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void CannotRead(const std::string& path, std::string_view reason) {
    throw ScenarioError(fmt::format("cannot read file \"{}\": {}", path, reason));
}

std::string ReadFile(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) CannotRead(path, "it is a directory");
    // C does not require fopen to set errno, so a value left by an earlier call could otherwise be
    // given as the reason.
    errno = 0;
    const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
    if (!file) CannotRead(path, errno != 0 ? std::strerror(errno) : "it cannot be opened");
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) {
        text.append(buffer, got);
        // Tested after each chunk, so at most 4096 bytes beyond the limit are held; a file of
        // exactly 67108864 bytes still passes.
        if (text.size() > kLargestScenarioFile)
            throw ScenarioError(fmt::format("file \"{}\" holds more than {} bytes", path, kLargestScenarioFile));
    }
    // fread gives 0 at the end and on an error alike; without this test a partly read file would
    // pass as whole.
    if (std::ferror(file.get())) CannotRead(path, errno != 0 ? std::strerror(errno) : "a read failed");
    return text;
}
}  // namespace

std::string ScenarioTextAtLoad() {
    const char* path = std::getenv(kScenarioVariable);
    if (path == nullptr || *path == '\0') return std::string(DefaultScenarioJson());
    return ReadFile(path);
}

void PutScenarioInPlaceAtLoad(const char* standIn, ApplyPart apply, const Controls& controls,
                              FileProblems fileProblems) noexcept {
    bool read = false;
    try {
        const Scenario scenario = ParseScenario(ScenarioTextAtLoad());
        read = true;
        apply(scenario, controls);
    } catch (const std::exception& error) {
        // The program itself is looked for (a null library), and only when
        // there is something to report.
        const bool reported = (read || fileProblems == FileProblems::kReported) &&
                              FindLibrarySymbol(nullptr, kProgramReportsScenario) == nullptr;
        if (reported) std::fprintf(stderr, "%s stand-in: %s: %s\n", standIn, kScenarioVariable, error.what());
        // A second throw is swallowed here, because one that left this noexcept function would end
        // the program through std::terminate.
        try {
            // Whatever the failed scenario had set is undone.
            apply(Scenario{}, controls);
        } catch (...) {
        }
    }
}

}  // namespace vellox::sim
