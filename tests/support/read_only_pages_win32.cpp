/*
 * Backs Pages with one VirtualAlloc region, reserved and committed in a single call and so
 * zero-filled, and turns single pages of it read-only through VirtualProtect.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "support/read_only_pages.h"

namespace vellox::test {

std::size_t Pages::PageSize() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

Pages::Pages(std::size_t count) : count_(count) {
    base_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, count * PageSize(), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

Pages::~Pages() {
    // MEM_RELEASE demands size 0 and frees the whole reservation.
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
}

bool Pages::MakeReadOnly(std::size_t page) {
    DWORD before = 0;
    return base_ != nullptr && page < count_ && VirtualProtect(At(page), PageSize(), PAGE_READONLY, &before) != 0;
}

}  // namespace vellox::test
