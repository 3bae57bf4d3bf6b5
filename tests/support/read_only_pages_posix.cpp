/*
 * Backs Pages with one private anonymous mapping, which the kernel fills with zeros, and turns
 * single pages of it read-only through mprotect.
 */
#include <sys/mman.h>
#include <unistd.h>

#include "support/read_only_pages.h"

namespace vellox::test {

std::size_t Pages::PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

Pages::Pages(std::size_t count) : count_(count) {
    void* mapped = mmap(nullptr, count * PageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null; base_ then stays null.
    if (mapped != MAP_FAILED) base_ = static_cast<std::uint8_t*>(mapped);
}

Pages::~Pages() {
    if (base_ != nullptr) munmap(base_, count_ * PageSize());
}

bool Pages::MakeReadOnly(std::size_t page) {
    return base_ != nullptr && page < count_ && mprotect(At(page), PageSize(), PROT_READ) == 0;
}

}  // namespace vellox::test
