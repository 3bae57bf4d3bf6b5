#include "version.h"

#include <fmt/format.h>
#include <vellox/vellox.h>

#include "sim_world.h"

namespace wfdctl {

std::string VersionText() {
    const SimWorld sim;
    return fmt::format("wfdctl {}\noutside libraries: {}", VELLOX_VERSION_STRING,
                       sim.Present() ? "the stand-ins (simulated adapter)" : "the vendor's");
}

}  // namespace wfdctl
