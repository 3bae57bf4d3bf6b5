#include "outside_libraries.h"

#include <string_view>

namespace wfdctl {

bool AskedForStandIns(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") return false;
        if (argument == "--stand-ins") return true;
    }
    return false;
}

}  // namespace wfdctl
