// What wfdctl --version prints: its version and which outside libraries
// this run uses.
#pragma once

#include <string>

namespace wfdctl {

std::string VersionText();

}  // namespace wfdctl
