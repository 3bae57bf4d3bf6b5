// A program that puts a scenario in place itself and reports what is wrong
// with one (wfdctl, which refuses it with a usage error) says so by defining
// an exported symbol of this name:
//
//     extern "C" VELLOX_SIM_PROGRAM_EXPORT const int vellox_sim_program_reports_scenario = 1;
//
// and, on ELF systems, naming it to the linker
// (-Wl,--export-dynamic-symbol=vellox_sim_program_reports_scenario). The
// stand-ins, which read VELLOX_SIM_SCENARIO when they load, before the
// program's main runs, then write no report of their own, so that a bad
// scenario is reported once. What they put in place is the same either way.
#pragma once

#if defined(_WIN32)
#define VELLOX_SIM_PROGRAM_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define VELLOX_SIM_PROGRAM_EXPORT __attribute__((visibility("default")))
#else
#define VELLOX_SIM_PROGRAM_EXPORT
#endif

namespace vellox::sim {

inline constexpr const char* kProgramReportsScenario = "vellox_sim_program_reports_scenario";

}  // namespace vellox::sim
