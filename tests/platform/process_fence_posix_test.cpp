// Where the kernel offers the process-wide barrier, Prepare must say so: the
// test of the barrier itself skips when Prepare says there is none, and the
// library would fall back to its slower orders.
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sanitizers.h"

namespace {

TEST(ProcessFencePosix, IsPreparedWhereTheKernelOffersIt) {
    if (VX_THREAD_SANITIZER) GTEST_SKIP() << "ThreadSanitizer cannot see the barrier: the build goes without it";
    const long offered = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0U, 0);
    const bool expedited = offered >= 0 && (offered & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0;
    EXPECT_EQ(vellox::platform::ProcessFence::Prepare(), expedited);
    // Prepared twice, as two users of it may: still prepared, and the
    // barrier then runs.
    EXPECT_EQ(vellox::platform::ProcessFence::Prepare(), expedited);
    if (expedited) {
        vellox::platform::ProcessFence::Run();
        EXPECT_EQ(syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0U, 0), 0)
            << "the process is not registered for the expedited barrier";
    }
}

}  // namespace
