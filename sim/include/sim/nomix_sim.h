/*
 * Control interface of the Nomix stand-in (libnomix.so / Nomix.dll), the
 * tracing library that Vellox writes its messages to. Not part of Vellox:
 * tests and tools use it to choose where messages go and to read them back.
 *
 * The stand-in is a real trace sink. RegisterEvTrace hands out nonzero
 * provider handles from an increasing counter and keeps the provider's name
 * (bytes 0 to 255 of the 768-byte record). EvTraceFormatArgs formats its
 * message itself with printf rules; EvTraceCustomLog takes its text as
 * finished. Each message becomes one line on the chosen sink:
 *
 *     2024-05-01T10:20:30.123Z 53 4242 4243 Vellox.cpp:120 text
 *
 * (UTC time from the message's FILETIME timestamp, level, process id,
 * thread id, file:line, text without a trailing "\r\n" or "\n"), or, on the
 * capture sink, one record in memory with the text exactly as formatted.
 * Every function here is safe to call from any thread.
 */
#ifndef SIM_NOMIX_SIM_H
#define SIM_NOMIX_SIM_H

#include <stddef.h>
#include <stdint.h>

#include "sim_api.h"
#include <vellox/vellox.h>

/* Sinks. Messages are dropped (DISCARD, the sink at load), written as lines
 * to standard error or appended to a file, or kept in memory (CAPTURE). */
#define NOMIX_SIM_SINK_DISCARD 0
#define NOMIX_SIM_SINK_STDERR 1
#define NOMIX_SIM_SINK_FILE 2
#define NOMIX_SIM_SINK_CAPTURE 3

/* Which entry point a message came through. */
#define NOMIX_SIM_VIA_FORMAT 1  /* EvTraceFormatArgs: a format and its arguments */
#define NOMIX_SIM_VIA_LITERAL 2 /* EvTraceCustomLog: finished text and its length */

/* Counters of NomixSim_CallCount. */
#define NOMIX_SIM_CALL_REGISTER 0
#define NOMIX_SIM_CALL_UNREGISTER 1
#define NOMIX_SIM_CALL_FORMAT 2
#define NOMIX_SIM_CALL_LITERAL 3

#define NOMIX_SIM_FILE_SIZE 64
#define NOMIX_SIM_TEXT_SIZE 2048

/* The capture sink keeps at most this many messages; later ones are counted
 * by NomixSim_CaptureDropped. */
#define NOMIX_SIM_CAPTURE_LIMIT 1048576u

/* Result codes of the stand-in's own refusals. */
#define NOMIX_SIM_E_INVALIDARG VELLOX_CODE(0x80070057u)
#define NOMIX_SIM_E_HANDLE VELLOX_CODE(0x80070006u)

/* One captured message, as it reached the stand-in. */
typedef struct NOMIX_SIM_MESSAGE {
    uint32_t provider;
    uint32_t level;
    char file[NOMIX_SIM_FILE_SIZE]; /* the source file name, cut to 63 bytes */
    int32_t line;
    int32_t via;                    /* NOMIX_SIM_VIA_FORMAT or NOMIX_SIM_VIA_LITERAL */
    int32_t literalLength;          /* length argument of EvTraceCustomLog; -1 for a format */
    uint32_t textLength;            /* length of the whole text, which may exceed text[] */
    char text[NOMIX_SIM_TEXT_SIZE]; /* the text as formatted, "\r\n" kept; NUL-terminated,
                                       cut to 2047 bytes (NomixSim_CaptureText gives all) */
    uint64_t timestamp;             /* FILETIME: 100 ns units since 1601-01-01 UTC */
    uint32_t pid;
    uint32_t tid;
    /* The arguments whose meaning is Nomix's own, as passed: the two u32 after
     * the level (EvTraceCustomLog has one; the second reads 0), the pointers
     * (EvTraceFormatArgs has one; the second reads null) and the byte flag. */
    uint32_t reserved32[2];
    const void* reservedPointer[2];
    uint8_t reservedFlag;
} NOMIX_SIM_MESSAGE;

SIM_EXTERN_C_BEGIN

/* Chooses the sink. path names the file for NOMIX_SIM_SINK_FILE (opened for
 * appending) and is ignored otherwise. Returns 1 when the sink is in place;
 * 0 for an unknown sink or a file that cannot be opened, and then the sink
 * is DISCARD. Switching sinks does not clear the capture. */
SIM_API int NomixSim_SetSink(int sink, const char* path);
SIM_API int NomixSim_GetSink(void);

/* Captured messages, oldest first. CaptureGet copies message `index` and
 * returns 1, or returns 0 when there is no such message. CaptureText copies
 * up to size - 1 bytes of the whole text and a NUL, and returns the text's
 * length (0 with nothing copied when there is no such message). */
SIM_API size_t NomixSim_CaptureCount(void);
SIM_API int NomixSim_CaptureGet(size_t index, NOMIX_SIM_MESSAGE* out);
SIM_API size_t NomixSim_CaptureText(size_t index, char* buffer, size_t size);
SIM_API size_t NomixSim_CaptureDropped(void);
SIM_API void NomixSim_CaptureClear(void);

/* Forced results. While enabled, RegisterEvTrace (UnRegisterEvTrace)
 * returns `result`: a negative result refuses the call, which then changes
 * nothing and writes no handle; a non-negative one lets the call take effect
 * and returns that value in place of 0. */
SIM_API void NomixSim_ForceRegisterResult(int enable, VELLOX_RESULT result);
SIM_API void NomixSim_ForceUnregisterResult(int enable, VELLOX_RESULT result);

/* Providers. LastProviderName is the name of the latest registration made
 * (empty before any); the pointer stays valid until the next registration.
 * LastHandle is the handle it received (0 before any). RegisteredCount
 * counts the providers registered and not yet unregistered. */
SIM_API const char* NomixSim_LastProviderName(void);
SIM_API uint32_t NomixSim_LastHandle(void);
SIM_API uint32_t NomixSim_RegisteredCount(void);
SIM_API int NomixSim_IsRegistered(uint32_t provider);

/* Calls of each entry point (NOMIX_SIM_CALL_...) since load or the last
 * reset, whatever their outcome; 0 for an unknown counter. */
SIM_API uint32_t NomixSim_CallCount(int which);

/* Clears the capture, the forced results and the counters. The sink and the
 * registered providers stay: they belong to whoever registered them. */
SIM_API void NomixSim_Reset(void);

SIM_EXTERN_C_END

#endif /* SIM_NOMIX_SIM_H */
