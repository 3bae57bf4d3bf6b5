// The library's resident size: a small program that is not linked with
// Vellox loads libvellox.so with dlopen and reads its own memory figures
// before and after, then once more after the first operation has touched
// the library's tables and buffers. Prints one JSON document (sizes in KiB):
//
//   {"process_rss_before": ..., "process_rss_after_load": ...,
//    "process_rss_after_first_call": ...,
//    "vellox": {"mapped": ..., "rss_after_load": ..., "rss_after_first_call": ...},
//    "stand_ins": {"mapped": ..., "rss_after_load": ...}}
//
// "vellox" counts the mappings of libvellox.so and the anonymous mapping
// right after them (its zero-initialised data); "stand_ins" the three
// stand-ins that the library brings along.
//
// Usage: vellox_resident [path/to/libvellox.so]; by default the one beside
// this program.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Sizes {
    std::uint64_t mapped = 0;  // KiB
    std::uint64_t rss = 0;     // KiB
};

struct Footprint {
    Sizes vellox;
    Sizes standIns;
};

std::uint64_t ProcessRss() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsStandIn(const std::string& path) {
    return EndsWith(path, "/libnomix.so") || EndsWith(path, "/libketraapi.so") || EndsWith(path, "/libq52mudll.so");
}

// Walks /proc/self/smaps: a mapping header line ("start-end perms offset
// dev inode [path]") is followed by its "Size:" and "Rss:" lines.
Footprint Measure() {
    Footprint footprint;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Sizes* current = nullptr;
    std::uint64_t velloxEnd = 0;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first.find('-') != std::string::npos && first.back() != ':') {
            std::string perms, offset, device, inode, path;
            fields >> perms >> offset >> device >> inode;
            std::getline(fields >> std::ws, path);
            const std::uint64_t start = std::strtoull(first.c_str(), nullptr, 16);
            const std::uint64_t end = std::strtoull(first.c_str() + first.find('-') + 1, nullptr, 16);
            current = nullptr;
            // The mapping names the file the libvellox.so link leads to,
            // libvellox.so.1.0.0 or the like.
            if (path.find("/libvellox.so") != std::string::npos) {
                current = &footprint.vellox;
                velloxEnd = end;
            } else if (path.empty() && start == velloxEnd && velloxEnd != 0) {
                current = &footprint.vellox;  // the library's zero-initialised data
                velloxEnd = 0;
            } else {
                velloxEnd = 0;
                if (IsStandIn(path)) current = &footprint.standIns;
            }
        } else if (current != nullptr && first == "Size:") {
            fields >> first;
            current->mapped += std::strtoull(first.c_str(), nullptr, 10);
        } else if (current != nullptr && first == "Rss:") {
            fields >> first;
            current->rss += std::strtoull(first.c_str(), nullptr, 10);
        }
    }
    return footprint;
}

std::string BesideThisProgram(const char* name) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return name;
    std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/') + 1) + name;
}

template <typename Function>
Function* Find(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : BesideThisProgram("libvellox.so");
    const std::uint64_t before = ProcessRss();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "vellox_resident: %s\n", dlerror());
        return 1;
    }
    const std::uint64_t afterLoad = ProcessRss();
    const Footprint loaded = Measure();

    // The first operation touches the adapter table, the shared buffers and
    // the trace path.
    using Initialize = std::int32_t();
    using IsDcmCapable = std::int32_t(std::uint32_t*);
    auto* initialize = Find<Initialize>(library, "WifiPanInitializeVellox");
    auto* isDcmCapable = Find<IsDcmCapable>(library, "WifiPanWfdIsDCMCapable");
    if (initialize == nullptr || isDcmCapable == nullptr) {
        std::fprintf(stderr, "vellox_resident: exports not found\n");
        return 1;
    }
    static_cast<void>(initialize());
    std::uint32_t capable = 0;
    static_cast<void>(isDcmCapable(&capable));
    const std::uint64_t afterCall = ProcessRss();
    const Footprint used = Measure();

    std::printf("{\"process_rss_before\": %llu, \"process_rss_after_load\": %llu, "
                "\"process_rss_after_first_call\": %llu,\n"
                " \"vellox\": {\"mapped\": %llu, \"rss_after_load\": %llu, \"rss_after_first_call\": %llu},\n"
                " \"stand_ins\": {\"mapped\": %llu, \"rss_after_load\": %llu}}\n",
                static_cast<unsigned long long>(before), static_cast<unsigned long long>(afterLoad),
                static_cast<unsigned long long>(afterCall), static_cast<unsigned long long>(loaded.vellox.mapped),
                static_cast<unsigned long long>(loaded.vellox.rss), static_cast<unsigned long long>(used.vellox.rss),
                static_cast<unsigned long long>(loaded.standIns.mapped),
                static_cast<unsigned long long>(loaded.standIns.rss));
    return 0;
}
