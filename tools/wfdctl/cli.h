// The command line of wfdctl: global options and every command, each with
// its --help.
#pragma once

#include <CLI/CLI.hpp>

#include "commands.h"

namespace wfdctl {

void BuildCommandLine(CLI::App& app, GlobalOptions& options, Selection& selection);

}  // namespace wfdctl
