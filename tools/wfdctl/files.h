// Reading the files a user names (@file data, scenarios): one wording for
// every way it can go wrong, with the system's own reason.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace wfdctl {

// The whole file as bytes. Throws UsageError
// "<what>: cannot read file \"<path>\": <reason>", the reason being the
// system's (a missing file, no permission) or "it is a directory", and
// "<what>: file \"<path>\" holds more than <largest> bytes" once more than
// `largest` have been read (the rest is not read: /dev/zero ends too).
std::string ReadWholeFile(const std::string& path, std::string_view what,
                          std::size_t largest = std::numeric_limits<std::size_t>::max());

}  // namespace wfdctl
