// Failure lines: the operation and its result by name and value.
#include "errors.h"

#include <fmt/format.h>

#include "common/result_names.h"

namespace wfdctl {

std::uint32_t ResultBits(VELLOX_RESULT result) {
    return static_cast<std::uint32_t>(result);
}

std::string ResultName(VELLOX_RESULT result) {
    const std::string_view name = vellox::codes::ResultNameOf(ResultBits(result));
    return name.empty() ? std::string("unknown result") : std::string(name);
}

std::string FailureLine(const std::string& operation, VELLOX_RESULT result) {
    return fmt::format("{} failed: {} (0x{:08X})", operation, ResultName(result), ResultBits(result));
}

OperationFailed::OperationFailed(std::string operation, VELLOX_RESULT result)
    : std::runtime_error(FailureLine(operation, result)), operation_(std::move(operation)), result_(result) {}

}  // namespace wfdctl
