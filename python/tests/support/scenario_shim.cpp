// The scenario library behind a C interface, so that the Python tests can
// put a scenario in place through ctypes, in their own process, as wfdctl
// does in its own. Test support only.
#include <cstddef>
#include <cstring>
#include <string_view>

#include <sim/sim_api.h>

#include "apply_scenario.h"
#include "scenario.h"
#include "standin_controls.h"

namespace {

std::size_t CopyText(std::string_view text, char* buffer, std::size_t size) {
    if (buffer != nullptr && size != 0) {
        const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

}  // namespace

SIM_EXTERN_C_BEGIN

// Reads `json` (`length` bytes) and puts it in place. Returns 1, or 0 with
// the reason in `error` (cut to `size` - 1 bytes).
SIM_API int VelloxPyApplyScenario(const char* json, std::size_t length, char* error, std::size_t size) {
    try {
        const vellox::sim::Controls controls = vellox::sim::FindControls();
        if (!controls.WorldPresent()) {
            CopyText("the stand-ins' controls were not found", error, size);
            return 0;
        }
        vellox::sim::ApplyScenario(vellox::sim::ParseScenario(std::string_view(json, length)), controls);
        return 1;
    } catch (const std::exception& failure) {
        CopyText(failure.what(), error, size);
        return 0;
    }
}

// Copies the built-in scenario's text (cut to `size` - 1 bytes) and returns
// its whole length.
SIM_API std::size_t VelloxPyDefaultScenario(char* buffer, std::size_t size) {
    return CopyText(vellox::sim::DefaultScenarioJson(), buffer, size);
}

SIM_EXTERN_C_END
