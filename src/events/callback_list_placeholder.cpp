// Placeholder until the callback list lands; replaced by the events work.
#include "callback_list.h"

namespace vellox::events {
void InitializeCallbackList() {}
void ReleaseCallbackList(bool) {}
}  // namespace vellox::events
