// Names of the event codes wfdctl knows: 258, which the library delivers for
// every adapter, and the codes the simulated world announces with. Other
// codes belong to the management library and are shown by value.
#pragma once

#include <cstdint>
#include <string_view>

namespace wfdctl {

std::string_view EventCodeName(std::uint32_t code);

}  // namespace wfdctl
