// Trace records made by hand, as floors for the figures: the same call into
// the tracing stand-in that WriteTrace makes, with the clock and the ids
// read either through the platform layer, as the library reads them, or
// from the system every time.
#pragma once

namespace vellox::bench {

// The clock and the ids through the platform layer, then the stand-in's
// call with "-->> %s()" and `name`.
void RecordThroughThePlatform(const char* name);

// The same, with the ids asked of the system (getpid, gettid) each time.
void RecordAskingTheSystem(const char* name);

}  // namespace vellox::bench
