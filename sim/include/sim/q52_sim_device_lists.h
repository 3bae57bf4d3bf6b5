/*
 * Control interface of the Q52MUDLL stand-in's device lists: the discovered
 * list (command 1212) and the connected list (command 1215) of the built-in
 * simulated adapter. Not part of Vellox.
 *
 * Both lists are served in chunks. A request whose u32 at offset 0 (the
 * start flag) is 1 starts a fetch: the adapter builds the list block as it
 * stands at that moment and answers its first chunk; every following
 * request with start flag 0 answers the next chunk of that same block. Each
 * response is a 12-byte head, then the chunk:
 *
 *   offset 0  u32  total size of the list block
 *   offset 4  u32  chunk size (at most the chunk limit, never above 4340)
 *   offset 8  u32  more-follows flag: 1 while bytes remain after this chunk
 *   offset 12      the chunk's bytes
 *
 * with result 1, status 0 and 12 + chunk size bytes returned. A request
 * with start flag 0 when no fetch of that list is in progress (none begun,
 * or its last chunk already sent) is refused with result 0 and status
 * Q52SIM_STATUS_NO_LIST_FETCH. The discovered list's request carries the
 * caller's list option at offset 4; the adapter keeps it (see below) and
 * gives it no other meaning.
 *
 * Discovered list block: u32 device count, u32 zero, the device entries back
 * to back, then 136 trailing bytes (zero); its size is 144 plus the sum of
 * the entry lengths. Until discovery (command 1221) has started since load
 * or the last reset the list is empty: count 0, 144 bytes. Afterwards it
 * holds the discovered-device count's devices. Device i (from 0) is the
 * entry:
 *
 *   offset 0   u32   entry length, this field included
 *   offset 4   6     peer address 02:57:46:44:((i >> 8) & 0xFF):(i & 0xFF)
 *   offset 10  2     zero (padding)
 *   offset 12        name, NUL-terminated: "Sim WFD Device <i>" (decimal)
 *   then             a WFD IE: 0xDD, its length, OUI 50 6F 9A, type 0x0A,
 *                    then subelements (id, big-endian u16 length, body):
 *                    device information (id 0x00, 6 bytes: device
 *                    information 00 10 for a source when i is even, 00 11
 *                    for a primary sink when i is odd; control port 1C 44,
 *                    i.e. 7236; throughput 00 32) and, for sources only,
 *                    associated BSSID (id 0x01, 6 bytes: the peer address)
 *
 * so that entry lengths vary with the name's digits and the device's
 * kind, and a list of many devices spans several chunks.
 *
 * Connected list block: u32 device count, then one 44-byte record per
 * connected device j (from 0): 6-byte peer address 02:57:43:44:((j >> 8) & 0xFF):
 * (j & 0xFF), 2 zero bytes, a 32-byte name field "Sim WFD Peer <j>"
 * NUL-padded, u32 session id 0x5E550000 + j. Its size is 4 + 44 x count.
 */
#ifndef SIM_Q52_SIM_DEVICE_LISTS_H
#define SIM_Q52_SIM_DEVICE_LISTS_H

#include <stdint.h>

#include "sim_api.h"

#define Q52SIM_COMMAND_GET_DISCOVERED_LIST 1212u
#define Q52SIM_COMMAND_GET_CONNECTED_LIST 1215u

/* Most list bytes one response carries: 4352 less the 12-byte head. */
#define Q52SIM_MAX_LIST_CHUNK 4340u
/* Status of a continuation request with no fetch in progress (a driver
 * failure status that Vellox maps to TOVAL_E_FAIL). */
#define Q52SIM_STATUS_NO_LIST_FETCH 0x80045362u

#define Q52SIM_DEFAULT_DISCOVERED_DEVICES 5u
#define Q52SIM_DEFAULT_CONNECTED_DEVICES 2u
#define Q52SIM_CONNECTED_RECORD_SIZE 44u
/* Most devices of either list: their addresses carry the index in two
 * bytes. */
#define Q52SIM_MAX_LIST_DEVICES 65536u

SIM_EXTERN_C_BEGIN

/* Devices found by discovery (default 5) and devices connected (default
 * 2); a larger count than Q52SIM_MAX_LIST_DEVICES is cut to it. A fetch
 * already in progress keeps the block it began with. */
SIM_API void Q52Sim_SetDiscoveredDeviceCount(uint32_t count);
SIM_API void Q52Sim_SetConnectedDeviceCount(uint32_t count);

/* The most bytes one chunk carries, for both lists (default and maximum
 * 4340; 0 restores the default, larger values are cut to 4340). */
SIM_API void Q52Sim_SetListChunkLimit(uint32_t bytes);

/* The block that a fetch of the list (1212 or 1215) begun now would serve:
 * copies up to `size` bytes to `buffer` (which may be null) and returns the
 * block's whole size; 0 for any other command. */
SIM_API uint32_t Q52Sim_CopyDeviceList(uint32_t command, void* buffer, uint32_t size);

/* Requests of the list (1212 or 1215) answered or refused since load or the
 * last reset, and the list option of the latest discovered-list request. */
SIM_API uint32_t Q52Sim_ListRequestCount(uint32_t command);
SIM_API int32_t Q52Sim_LastListOption(void);

SIM_EXTERN_C_END

#endif /* SIM_Q52_SIM_DEVICE_LISTS_H */
