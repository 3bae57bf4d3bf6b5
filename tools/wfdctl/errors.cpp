// Failure lines: the operation, its result by name and value, and what the
// result means.
#include "errors.h"

#include <fmt/format.h>

#include <vellox/vellox.h>

namespace wfdctl {

// Turns a library result into text: FailureLine joins the operation, the name, the hex bits and
// the description, and OperationFailed carries that line as its message.
std::uint32_t ResultBits(VELLOX_RESULT result) {
    return static_cast<std::uint32_t>(result);
}

std::string ResultName(VELLOX_RESULT result) { return VelloxResultName(result); }

std::string VisibleText(std::string_view text) {
    std::string visible;
    visible.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            visible += fmt::format("\\x{:02x}", byte);
        } else {
            visible += c;
        }
    }
    return visible;
}

std::string FailureLine(const std::string& operation, VELLOX_RESULT result) {
    return fmt::format("{} failed: {} (0x{:08X}): {}", operation, ResultName(result), ResultBits(result),
                       VelloxResultDescription(result));
}

// The base is initialised first, so the message is built before operation is moved from.
OperationFailed::OperationFailed(std::string operation, VELLOX_RESULT result)
    : std::runtime_error(FailureLine(operation, result)), operation_(std::move(operation)), result_(result) {}

}  // namespace wfdctl
