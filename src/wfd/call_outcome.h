// The result of an operation whose driver call was not made.
#pragma once

#include "driver/channel.h"
#include "frame/results.h"

namespace vellox::wfd {

// The channel reports a call that was not made together with the status it
// holds, which can be 0 (a driver that answers false without a status).
// Passing that 0 on would tell the caller that a command that never ran
// succeeded, with its out-values unwritten: such a call answers TOVAL_E_FAIL.
inline Result UnmadeCallResult(const driver::CommandReply& reply) {
    return Failed(reply.status) ? reply.status : TOVAL_E_FAIL;
}

}  // namespace vellox::wfd
