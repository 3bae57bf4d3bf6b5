// One command from its words to its exit status, the same for a command
// line and for a line of the shell: parsing (with help and unknown
// commands), running against the world and the initialised library, and
// reporting how it ended, as text on standard error and, with --json, as a
// JSON document on standard output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands.h"

namespace wfdctl {

// Parses `args` (in order, without the program name) into `options` and
// `selection`. Returns the exit status when the words themselves end the
// run (help shown: 0; a usage error reported: 2), nothing when the
// selection is to run. `shellLine`: a line of the shell, whose documents
// are one line each.
std::optional<int> ParseArguments(const std::vector<std::string>& args, GlobalOptions& options, Selection& selection,
                                  bool shellLine);

// Runs the selected command and prints its output; returns 0, or the exit
// status of its failure once reported.
int RunSelected(const Selection& selection, Context& context, bool shellLine);

// Reports a usage error: "wfdctl: <message>" on standard error and, with
// --json, {"command", "ok": false, "error": {"kind": "usage", "message"}}
// on standard output. Returns kExitUsage.
int ReportUsageError(const std::string& message, bool json, const std::string& command, bool shellLine);

}  // namespace wfdctl
