/*
 * Control interface of the Q52MUDLL stand-in (libq52mudll.so /
 * Q52MUDLL.dll), the driver-extension library whose one entry point
 * Q52DriverExtension carries every driver command. Not part of Vellox.
 *
 * Every call goes to the handler installed with Q52Sim_SetHandler, or, when
 * none is, to the built-in simulated adapter. A handler sees all eleven
 * arguments (the last two as the reply it fills), writes the response bytes
 * itself into call->response, and sets the reply. The stand-in presets the
 * reply to {1, 0, 0}, then writes reply.bytesReturned and reply.status
 * through the caller's pointers (when not null) and returns reply.result.
 * An exception thrown by a handler leaves Q52DriverExtension unchanged, to
 * its caller.
 *
 * The built-in simulated adapter answers every command with result 1,
 * status 0 and no response bytes; command 1221 (start discovery) also
 * counts a discovery start. It keeps the settings that the setting commands
 * send, answers QoS and DCM capability (see Settings below), and keeps
 * and answers the WFD information (see WFD information below). It serves
 * the discovered list (1212) and the connected list (1215) in chunks, as
 * sim/q52_sim_device_lists.h describes.
 *
 * The state "at load" below is the adapter's own. As it loads, the stand-in
 * also puts its part of a scenario in place (sim/scenario: the file that
 * VELLOX_SIM_SCENARIO names, else the built-in one), which may change any
 * of it: the built-in scenario holds information elements and makes the
 * adapter DCM-capable.
 */
#ifndef SIM_Q52_SIM_H
#define SIM_Q52_SIM_H

#include <stdint.h>

#include "sim_api.h"

/* The driver-extension call, as received. */
typedef struct Q52SIM_CALL {
    const uint8_t* mac; /* 6 bytes */
    uint32_t command;
    void* window;
    uint32_t arg4;
    uint32_t arg5;
    const uint8_t* request;
    uint32_t requestSize;
    uint8_t* response;
    uint32_t responseSize;
} Q52SIM_CALL;

/* The answer: the returned boolean, and the values written through the
 * bytesReturned and status pointers. */
typedef struct Q52SIM_REPLY {
    int32_t result;
    uint32_t bytesReturned;
    uint32_t status;
} Q52SIM_REPLY;

typedef void (*Q52SIM_HANDLER)(void* context, const Q52SIM_CALL* call, Q52SIM_REPLY* reply);

/* The command that starts discovery on the simulated adapter. */
#define Q52SIM_COMMAND_START_DISCOVERY 1221u

SIM_EXTERN_C_BEGIN

/* Installs a handler for every following call; null restores the built-in
 * simulated adapter. GetHandler reads what is installed (null, null for the
 * built-in adapter); either pointer may be null. */
SIM_API void Q52Sim_SetHandler(Q52SIM_HANDLER handler, void* context);
SIM_API void Q52Sim_GetHandler(Q52SIM_HANDLER* handler, void** context);

/* Calls of Q52DriverExtension since load or the last reset, whoever
 * answered them. */
SIM_API uint32_t Q52Sim_CallCount(void);

/* Discovery starts that the built-in simulated adapter has seen. */
SIM_API uint32_t Q52Sim_DiscoveryStarted(void);

/* Returns the built-in simulated adapter to its initial state and zeroes
 * the call count; the installed handler stays. */
SIM_API void Q52Sim_Reset(void);

/* Settings. For each setting command (1224, 1228, 1229, 1230, 1231, 1239,
 * 1240, 1241) the simulated adapter keeps the request of the last call it
 * received: every byte the caller passed as the request, which for Vellox is
 * its whole request buffer, so a reader takes the prefix it expects.
 * GetLastSetting copies up to `size` of those bytes to `buffer` (which may
 * be null) and returns how many are kept: 0 when the command has not been
 * received since load or the last reset.
 *
 * Command 1239 (set QoS parameters) is answered with Q52SIM_QOS_ANSWER_SIZE
 * bytes (fewer if the response buffer is smaller): the request's first
 * bytes, each complemented, so that the answer differs from what was sent.
 *
 * Command 1243 (DCM capability) is answered with the capability value as a
 * u32 at response offset 0, 4 bytes returned. The value is 0 at load and
 * after a reset; SetDcmCapable sets it, any value included. */
#define Q52SIM_QOS_ANSWER_SIZE 136u

SIM_API uint32_t Q52Sim_GetLastSetting(uint32_t command, void* buffer, uint32_t size);
SIM_API void Q52Sim_SetDcmCapable(uint32_t value);
SIM_API uint32_t Q52Sim_GetDcmCapable(void);

/* WFD information. Command 1213 keeps the information elements of its
 * request (a u32 length, that many bytes, a zero u32 trailer); a length of 0
 * clears them. Command 1214 answers the elements kept as a u32 length and
 * the bytes, 4 + length bytes returned. Command 1218 answers the WFD status,
 * Q52SIM_WFD_STATUS_SIZE bytes: byte 0 bWfdEnabled (1 or 0), bytes 1 to 6
 * the address the command was sent for, the rest zero. Command 1223 answers
 * the WFD version, Q52SIM_WFD_VERSION_SIZE bytes: major and minor as u16.
 * Command 1219 answers the WFD capabilities, Q52SIM_WFD_CAPABILITIES_SIZE
 * bytes: a WFD Device Information subelement (identifier 0, length 6, then
 * big-endian device information 0x0010, control port and maximum throughput
 * in Mbit/s), the rest zero. A request too short for its length word and
 * trailer, or a length beyond the request, is refused with status
 * 0x8004535F and nothing kept; a response buffer too small for an answer
 * with status 0x80045390 and no bytes.
 *
 * WFD is enabled at load and after a reset; SetWfdEnabled switches it (any
 * nonzero value enables). The elements kept are cleared by a reset. */
#define Q52SIM_WFD_STATUS_SIZE 36u
#define Q52SIM_WFD_VERSION_SIZE 4u
#define Q52SIM_WFD_CAPABILITIES_SIZE 1044u
#define Q52SIM_WFD_VERSION_MAJOR 2u
#define Q52SIM_WFD_VERSION_MINOR 0u
#define Q52SIM_WFD_CONTROL_PORT 7236u
#define Q52SIM_WFD_MAX_THROUGHPUT 300u

SIM_API void Q52Sim_SetWfdEnabled(int enabled);

/* The WFD version answer (4 bytes) and capabilities answer (up to 1044
 * bytes, zero-padded), in place of the built-in ones until the next reset;
 * a null version gives the built-in version answer back.
 * SetWfdIes puts information elements in place as command 1213 would (size
 * 0 clears them); more than 4344 bytes, or null bytes with a size, are
 * refused with 0 and nothing changes. */
SIM_API void Q52Sim_SetWfdVersion(const uint8_t version[4]);
SIM_API void Q52Sim_SetWfdCapabilities(const uint8_t* capabilities, uint32_t size);
SIM_API int Q52Sim_SetWfdIes(const uint8_t* ies, uint32_t size);

SIM_EXTERN_C_END

#endif /* SIM_Q52_SIM_H */
