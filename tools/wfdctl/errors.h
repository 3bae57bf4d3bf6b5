// The two ways a wfdctl command fails: an operation of the library answered
// with a failure, or the user's arguments cannot be used. main() turns each
// into its one line on standard error and its exit status.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <vellox/vellox.h>

namespace wfdctl {

inline constexpr int kExitFailure = 1;  // an operation failed
inline constexpr int kExitUsage = 2;    // the command line cannot be used

class OperationFailed : public std::runtime_error {
public:
    OperationFailed(std::string operation, VELLOX_RESULT result);
    const std::string& Operation() const { return operation_; }
    VELLOX_RESULT Result() const { return result_; }

private:
    std::string operation_;
    VELLOX_RESULT result_;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `text` with each control byte (below 0x20, and 0x7f) shown as \xNN: a
// message that quotes what was typed prints whole, and a word holding an
// escape sequence cannot drive the terminal it is shown on.
std::string VisibleText(std::string_view text);

// "WifiPanGetWfdIes failed: TOVAL_E_DEVICE_UNAVAILABLE (0x80045204): No
// peer-to-peer adapter can be used: ...", the result's sentence last.
std::string FailureLine(const std::string& operation, VELLOX_RESULT result);

// The result's name, or "unknown result" for a value with no name.
std::string ResultName(VELLOX_RESULT result);
std::uint32_t ResultBits(VELLOX_RESULT result);

// Throws OperationFailed when the result is a failure (negative); a positive
// result is a success passed through from an outside library.
inline void Check(const char* operation, VELLOX_RESULT result) {
    if (result < 0) throw OperationFailed(operation, result);
}

}  // namespace wfdctl
