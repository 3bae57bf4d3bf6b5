// The driver's command protocol as both sides see it: the command numbers,
// each used by the operation that sends it, and the size of the two buffers
// that carry every command. The stand-ins, the tests and the fuzzers take
// them from here.
#pragma once

#include <cstdint>

namespace vellox {

// The request and the response buffer of every command (0x1100 bytes).
inline constexpr std::uint32_t kCommandBufferSize = 4352;

enum Q52Command : std::uint32_t {
    Q52_PAN_GET_WFD_DISCOVERED_DEVICE_LIST = 1212,
    Q52_PAN_SET_WFD_IES = 1213,
    Q52_PAN_GET_WFD_IES = 1214,
    Q52_PAN_GET_WFD_CONNECTED_DEVICE_LIST = 1215,
    Q52_PAN_GET_WFD_STATUS = 1218,
    Q52_PAN_GET_WFD_CAPABILITIES = 1219,
    Q52_PAN_INITIATE_WFD_DISCOVERY = 1221,
    Q52_PAN_GET_WFD_VERSION = 1223,
    Q52_SET_PAN_PROBE_REQUEST_INDICATION_STATE = 1224,
    Q52_SET_PAN_PREFERRED_LISTEN_CHANNEL = 1228,
    Q52_SET_PAN_PREFERRED_OPERATING_CHANNEL = 1229,
    Q52_SET_PAN_WFA_SIGMA_STA_SLEEP = 1230,
    Q52_SET_PAN_GO_POWER_SAVE_PARAMETERS = 1231,
    Q52_SET_PAN_QOS_PARAMETERS = 1239,
    Q52_DEL_PAN_QOS_PARAMETERS = 1240,
    Q52_SET_LOW_LATENCY_SYNC = 1241,
    Q52_PAN_GET_WFD_DCM_CAPABILITY = 1243,
};

}  // namespace vellox
