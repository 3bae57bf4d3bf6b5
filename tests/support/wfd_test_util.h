// Small helpers shared by the tests of the information-element and the
// capabilities-and-status operations: recognisable byte patterns, the
// messages of an operation without its entry and exit records, and the
// adapter lists that make the lookup fail or name no adapter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/standins.h"

namespace vellox::test {

// Bytes that differ from their neighbours and are never zero.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i % 251 + 1);
    return bytes;
}

inline std::vector<std::uint8_t> U32(std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

inline std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline bool AllZero(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

using Line = std::pair<std::uint32_t, std::string>;  // level, text

// Every message in order, except the entry and exit records of function
// traces.
inline std::vector<Line> OperationLines(const vellox::test::TraceCapture& trace) {
    std::vector<Line> lines;
    for (const vellox::test::TraceMessage& m : trace.Messages()) {
        if (m.text.rfind("-->> ", 0) == 0 || m.text.rfind("<<-- ", 0) == 0) continue;
        lines.emplace_back(m.level, m.text);
    }
    return lines;
}

// The function trace of `name` was opened and closed.
inline bool HasFunctionTrace(const vellox::test::TraceCapture& trace, const std::string& name) {
    return trace.Contains(53, "-->> " + name + "()") && trace.Contains(53, "<<-- " + name + "()");
}

// The lookup's own messages when the management library lists no adapter.
inline std::vector<Line> EmptyTableLines() {
    return {{55, "WifiPanGetWfdAdapterA - TOVAL_E_DEVICE_UNAVAILABLE\r\n"},
            {55, "WifiPanGetWfdAdapterHandle - WifiPanGetWfdAdapter failed\r\n"}};
}

inline void SetNoAdapters() { KetraSim_SetAdapters(nullptr, 0); }

// One adapter whose record names index `index`, outside a table of one.
inline void SetAdapterNamingIndex(std::uint32_t index) {
    KETRA_SIM_ADAPTER adapter{};
    adapter.dwAdapterIndex = index;
    const std::uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(adapter.abMacAddress, mac, sizeof(mac));
    std::strcpy(adapter.szName, "Odd index");
    KetraSim_SetAdapters(&adapter, 1);
}

inline std::uint32_t AdapterListCalls() { return KetraSim_CallCount(KETRA_SIM_CALL_GET_ADAPTER_LIST); }

}  // namespace vellox::test
