// The adapter records the library hands out, built from a stand-in adapter
// the way the management library lays them out; shared by the tests that
// compare what the adapter exports copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/standins.h"

namespace vellox::test {

// Index, address, then the name at offset 10 (narrow, or UTF-16LE for
// ASCII names), zero elsewhere.
inline OVARN_ADAPTER_RECORD_A NarrowRecord(const KETRA_SIM_ADAPTER& adapter) {
    OVARN_ADAPTER_RECORD_A record{};
    record.dwAdapterIndex = adapter.dwAdapterIndex;
    std::memcpy(record.abMacAddress, adapter.abMacAddress, 6);
    std::memcpy(record.abManagementData, adapter.szName, std::strlen(adapter.szName));
    return record;
}

inline OVARN_ADAPTER_RECORD_W WideRecord(const KETRA_SIM_ADAPTER& adapter) {
    OVARN_ADAPTER_RECORD_W record{};
    record.dwAdapterIndex = adapter.dwAdapterIndex;
    std::memcpy(record.abMacAddress, adapter.abMacAddress, 6);
    for (std::size_t i = 0; adapter.szName[i] != '\0'; ++i) {
        record.abManagementData[2 * i] = static_cast<std::uint8_t>(adapter.szName[i]);
    }
    return record;
}

}  // namespace vellox::test
