// The process-wide memory barrier on Linux: membarrier(2), private
// expedited (an interrupt to every processor that runs a thread of this
// process; the others pass a barrier when they are next scheduled).
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/sanitizers.h"

namespace vellox::platform {
namespace {

long Membarrier(int command) { return syscall(SYS_membarrier, command, 0U, 0); }

// ThreadSanitizer models only the program's own atomics and fences: a
// reader ordered by someone else's barrier looks like a data race to it.
constexpr bool kVisibleToTheBuild = VX_THREAD_SANITIZER == 0;

}  // namespace

bool ProcessFence::Prepare() {
    if (!kVisibleToTheBuild) return false;
    const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    if (supported < 0 || (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
    // Registering again is harmless; the expedited command fails without it.
    return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

void ProcessFence::Run() {
    // A full barrier for the calling thread too. It cannot fail once
    // registered.
    static_cast<void>(Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED));
}

// The registration belongs to the process, not to the library.
void ProcessFence::Release() {}

}  // namespace vellox::platform
