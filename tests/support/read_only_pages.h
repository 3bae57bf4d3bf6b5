// Whole pages of memory, zero-filled, any of which can be made read-only:
// a write to such a page ends the process. For tests of code that must not
// write where it was only to look.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellox::test {

class Pages {
public:
    // `count` writable pages; At() is null when they could not be had.
    explicit Pages(std::size_t count);
    ~Pages();
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    static std::size_t PageSize();
    std::uint8_t* At(std::size_t page) const { return base_ == nullptr ? nullptr : base_ + page * PageSize(); }
    // False when the system refused.
    bool MakeReadOnly(std::size_t page);

private:
    std::uint8_t* base_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace vellox::test
