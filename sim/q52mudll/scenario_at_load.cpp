// The driver stand-in's part of the scenario, put in place when the
// stand-in loads (sim/scenario/at_load.h).
#include "at_load.h"
#include "linked_controls.h"

namespace {
vellox::sim::Controls OwnControls() {
    vellox::sim::Controls c;
    vellox::sim::AddLinkedDriverControls(c);
    return c;
}

// Initialised when the library loads; the stand-in's own state is made on
// first use, so it is there for this.
const bool g_scenarioInPlace =
    (vellox::sim::PutScenarioInPlaceAtLoad("Q52MUDLL", &vellox::sim::ApplyDriverPart, OwnControls(),
                                         vellox::sim::FileProblems::kReported),
     true);
}  // namespace
