// Fault survival through the exports alone (so that it also runs under
// Wine): the scenarios of fault_survival_scenarios.h, where the library's
// blocks cannot be counted; what is handed out is read and given back.
#include "faults/fault_survival_scenarios.h"

namespace vellox::test::survival {
namespace {

struct ThroughExports {
    // The library's blocks are out of reach here: every count is the same.
    static std::ptrdiff_t Outstanding() { return 0; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(ThroughExports, FaultSurvival, ThroughExports);

}  // namespace
}  // namespace vellox::test::survival
