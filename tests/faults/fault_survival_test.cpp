// Fault survival from inside: the scenarios of fault_survival_scenarios.h,
// now also counting the library's blocks, and allocations failing at every
// allocation point of every operation in turn, through the platform's fault
// injector: each operation still returns a code of its table (a failure,
// when an allocation failed), hands out nothing, leaves no block behind, and
// the next call, from another thread, works.
#include "faults/fault_survival_scenarios.h"
#include "platform/platform.h"

namespace vellox::test::survival {
namespace {

using platform::AllocationFaults;

struct Counted {
    static std::ptrdiff_t Outstanding() { return AllocationFaults::Outstanding(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Counted, FaultSurvival, Counted);

class AllocationFaultSurvival : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        ASSERT_GE(WifiPanInitializeVellox(), 0);
        // The simulated adapter answers, so that every operation reaches
        // the allocations of its success path.
        Driver().Uninstall();
        // The callback list keeps a block of its own once it has changed.
        Register();
        Deregister();
    }
    void TearDown() override {
        AllocationFaults::Disarm();
        Deregister();
        StandInTest::TearDown();
        WifiPanUninitializeVellox();
    }
};

TEST_F(AllocationFaultSurvival, EveryAllocationPointInTurn) {
    // More allocation points than any operation has: the loop must end
    // with a call that met no injected failure well before.
    constexpr int kMostPoints = 32;
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        int points = 0;
        bool completed = false;
        for (int k = 0; k < kMostPoints && !completed; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
            const std::ptrdiff_t before = AllocationFaults::Outstanding();
            if (op.prepare != nullptr) op.prepare();
            const std::size_t failures = AllocationFaults::Failures();
            AllocationFaults::Arm(k, 1);
            const Verdict outcome = op.run();
            AllocationFaults::Disarm();
            const bool injected = AllocationFaults::Failures() != failures;
            if (op.cleanup != nullptr) op.cleanup();

            EXPECT_TRUE(AllowedResult(op, outcome.result)) << std::hex << outcome.result;
            EXPECT_FALSE(outcome.wroteOnFailure) << "a failing call handed out or wrote something";
            EXPECT_EQ(AllocationFaults::Outstanding(), before) << "every block is given back";
            EXPECT_EQ(KetraSim_OutstandingLists(), 0u);
            if (injected) {
                ++points;
                EXPECT_LT(outcome.result, 0) << "a failed allocation is reported as a failure";
            } else {
                EXPECT_EQ(outcome.result, TOVAL_S_OK);
                completed = true;
            }
            // The API lock and every block are free: another thread's call
            // works.
            EXPECT_EQ(OnAnotherThread(op).result, TOVAL_S_OK);
            EXPECT_EQ(AllocationFaults::Outstanding(), before);
        }
        EXPECT_TRUE(completed) << "still failing after " << kMostPoints << " allocation points";
        RecordProperty(op.name, points);
    }
}

}  // namespace
}  // namespace vellox::test::survival
