// Reading a whole file the user named (a scenario) into memory.
#pragma once

#include <optional>
#include <string>

namespace wfdctl {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::string> ReadFileText(const std::string& path);

}  // namespace wfdctl
