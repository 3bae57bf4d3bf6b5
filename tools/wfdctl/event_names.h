// Names of the event codes wfdctl knows: 258, which the library delivers for
// every adapter, and the codes the simulated world announces with (their
// header is only read for the numbers; nothing of the stand-ins is linked).
// Other codes belong to the management library and are shown by value.
#pragma once

#include <cstdint>
#include <string_view>

namespace wfdctl {

std::string_view EventCodeName(std::uint32_t code);

}  // namespace wfdctl
