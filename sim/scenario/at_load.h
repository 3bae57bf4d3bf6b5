// What a stand-in puts in place when it loads, so that every program that
// runs against the stand-ins (an application of its own as well as wfdctl)
// meets a scenario's world: the file that VELLOX_SIM_SCENARIO names, else
// the built-in scenario.
#pragma once

#include "apply_scenario.h"

namespace vellox::sim {

using ApplyPart = void (*)(const Scenario& scenario, const Controls& controls);

// Who reports a scenario file that cannot be read or is no scenario: the
// driver stand-in. Both stand-ins read the same file and would say the same
// of it; the management stand-in reports only a failure to apply its own
// part.
enum class FileProblems { kReported, kLeftToTheDriver };

// Reads the scenario and applies the stand-in's part of it through
// `controls` (the stand-in's own functions, so that no library is loaded
// and none of the other stand-ins' functions is looked up while the
// stand-in itself loads: the one lookup then is of the program's mark,
// in the program, which is loaded already). A scenario that cannot be read
// or used is reported on standard error, "<standIn> stand-in:
// VELLOX_SIM_SCENARIO: ...", as `fileProblems` says, and never in a program
// that reports it itself (program_reports.h); the stand-in keeps its bare
// state (that of its Reset control). Never throws.
void PutScenarioInPlaceAtLoad(const char* standIn, ApplyPart apply, const Controls& controls,
                              FileProblems fileProblems) noexcept;

// The scenario text the stand-ins load: the named file's, or the built-in
// one when the variable is unset or empty. Throws ScenarioError
// "cannot read file \"<path>\": <reason>", or "file \"<path>\" holds more
// than <kLargestScenarioFile> bytes" (the rest is not read).
std::string ScenarioTextAtLoad();

}  // namespace vellox::sim
