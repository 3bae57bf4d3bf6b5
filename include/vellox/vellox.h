/*
 * Vellox: a plain function interface to the Wi-Fi Display (WFD) and Wi-Fi
 * peer-to-peer features of a wireless adapter's driver.
 *
 * This is the whole public interface: result codes, the records that cross
 * the interface (fixed little-endian layouts, sizes checked below) and the
 * exported functions. It compiles as C99 and as C++.
 *
 * Ownership, everywhere: the caller owns every record it passes and the
 * library keeps no reference to one after the call returns. Blocks that the
 * library allocates for the caller (the two device lists, the information
 * elements, the capabilities-and-status block) belong to the caller until it
 * gives them back through WifiPanApiReleaseWfdMemory.
 *
 * Threads: call WifiPanInitializeVellox once before using the library from
 * several threads; until then (and after WifiPanUninitializeVellox) command
 * operations are not serialised. Events arrive on the management library's
 * thread.
 */
#ifndef VELLOX_VELLOX_H
#define VELLOX_VELLOX_H

#include <stddef.h>
#include <stdint.h>

#include <vellox/vellox_version.h>

/* One mark for what is public. */
#if defined(_WIN32)
#  if defined(VELLOX_BUILDING) || defined(VELLOX_STATIC)
#    define VELLOX_API
#  else
#    define VELLOX_API __declspec(dllimport)
#  endif
#else
#  if defined(VELLOX_BUILDING)
#    define VELLOX_API __attribute__((visibility("default")))
#  else
#    define VELLOX_API
#  endif
#endif

/* The five C++ exports carry the decorated names that a Windows C++ compiler
 * gives them; GCC-family callers on Windows reach those names through an
 * assembler label. Elsewhere the compiler's own mangling is the name. */
#if defined(_WIN32) && defined(__GNUC__)
#  define VELLOX_DECORATED(name) __asm__("\"" name "\"")
#else
#  define VELLOX_DECORATED(name)
#endif

/* The assembler cannot spell an import slot of a quoted name, so callers of
 * the C++ exports on Windows reach them through the import library's thunks
 * rather than __declspec(dllimport). */
#if defined(_WIN32) && !defined(VELLOX_BUILDING) && !defined(VELLOX_STATIC)
#  define VELLOX_CXX_API
#else
#  define VELLOX_CXX_API VELLOX_API
#endif

#if defined(__cplusplus)
#  define VELLOX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#  define VELLOX_EXTERN_C extern "C"
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define VELLOX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#  define VELLOX_EXTERN_C
#else
/* C99 has no _Static_assert: a failing condition makes an array of size -1. */
#  define VELLOX_STATIC_ASSERT_JOIN2(a, b) a##b
#  define VELLOX_STATIC_ASSERT_JOIN(a, b) VELLOX_STATIC_ASSERT_JOIN2(a, b)
#  define VELLOX_STATIC_ASSERT(cond, msg) \
    typedef char VELLOX_STATIC_ASSERT_JOIN(vellox_static_assert_, __LINE__)[(cond) ? 1 : -1]
#  define VELLOX_EXTERN_C
#endif

/* ------------------------------------------------------------------------ */
/* Result codes                                                              */
/* ------------------------------------------------------------------------ */

/* Signed 32-bit: 0 is success, a negative value a failure. A positive value
 * only ever comes through unchanged from the management or tracing library. */
#if defined(_WIN32)
typedef long VELLOX_RESULT;
#else
typedef int32_t VELLOX_RESULT;
#endif

/* Spelled with C++ casts in C++, so that callers (and the library) built
 * with -Wold-style-cast can use the codes and the inline helpers below. */
#if defined(__cplusplus)
#  define VELLOX_CODE(v) (static_cast<VELLOX_RESULT>(static_cast<int32_t>(static_cast<uint32_t>(v))))
#  define VELLOX_CAST(type, v) (static_cast<type>(v))
#else
#  define VELLOX_CODE(v) ((VELLOX_RESULT)(int32_t)(uint32_t)(v))
#  define VELLOX_CAST(type, v) ((type)(v))
#endif

#define TOVAL_S_OK                          VELLOX_CODE(0x00000000u)
#define TOVAL_E_FAIL                        VELLOX_CODE(0x80045202u)
#define TOVAL_E_DRIVER_5203                 VELLOX_CODE(0x80045203u)
#define TOVAL_E_DEVICE_UNAVAILABLE          VELLOX_CODE(0x80045204u)
#define TOVAL_E_DRIVER_5205                 VELLOX_CODE(0x80045205u)
#define TOVAL_E_DRIVER_5257                 VELLOX_CODE(0x80045257u)
#define TOVAL_E_DRIVER_5258                 VELLOX_CODE(0x80045258u)
#define TOVAL_E_INVALID_PARAMETER           VELLOX_CODE(0x8004621Eu)
#define TOVAL_E_INVALID_RETURN_VALUE        VELLOX_CODE(0x80046220u)
#define TOVAL_E_DRIVER_6224                 VELLOX_CODE(0x80046224u)
#define TOVAL_E_RECORD_TOO_SMALL            VELLOX_CODE(0x8004624Eu)
#define TOVAL_E_INVALID_OVARN_WIFI_HEADER   VELLOX_CODE(0x8004626Cu)
#define TOVAL_E_INVALID_DATA                VELLOX_CODE(0x8004626Du)
#define TOVAL_E_UNEXPECTED                  VELLOX_CODE(0x8004626Eu)
#define TOVAL_E_DRIVER_626F                 VELLOX_CODE(0x8004626Fu)
#define TOVAL_E_OUT_OF_MEMORY               VELLOX_CODE(0x80046275u)
#define TOVAL_E_NOT_IMPLEMENTED             VELLOX_CODE(0x8004628Au)
#define TOVAL_E_DRIVER_7256                 VELLOX_CODE(0x80047256u)
#define TOVAL_E_DRIVER_3207                 VELLOX_CODE(0x80043207u)
#define TOVAL_E_DRIVER_3208                 VELLOX_CODE(0x80043208u)
#define TOVAL_E_DRIVER_3218                 VELLOX_CODE(0x80043218u)
#define TOVAL_E_DRIVER_4209                 VELLOX_CODE(0x80044209u)
#define TOVAL_E_DRIVER_4219                 VELLOX_CODE(0x80044219u)
#define TOVAL_E_DRIVER_120A                 VELLOX_CODE(0x8004120Au)
#define TOVAL_E_DRIVER_120B                 VELLOX_CODE(0x8004120Bu)
#define TOVAL_E_DRIVER_120C                 VELLOX_CODE(0x8004120Cu)
#define TOVAL_E_DRIVER_120D                 VELLOX_CODE(0x8004120Du)
#define TOVAL_E_DRIVER_120E                 VELLOX_CODE(0x8004120Eu)
#define TOVAL_E_DRIVER_120F                 VELLOX_CODE(0x8004120Fu)
#define TOVAL_E_DRIVER_1210                 VELLOX_CODE(0x80041210u)
#define TOVAL_E_DRIVER_1211                 VELLOX_CODE(0x80041211u)
#define TOVAL_E_DRIVER_1212                 VELLOX_CODE(0x80041212u)
#define TOVAL_E_DRIVER_1213                 VELLOX_CODE(0x80041213u)
#define TOVAL_E_DRIVER_1214                 VELLOX_CODE(0x80041214u)
#define TOVAL_E_DRIVER_1215                 VELLOX_CODE(0x80041215u)
#define TOVAL_E_DRIVER_1216                 VELLOX_CODE(0x80041216u)
#define TOVAL_E_DRIVER_1217                 VELLOX_CODE(0x80041217u)
#define TOVAL_E_DRIVER_121A                 VELLOX_CODE(0x8004121Au)
#define TOVAL_E_DRIVER_121B                 VELLOX_CODE(0x8004121Bu)
#define TOVAL_E_DRIVER_121C                 VELLOX_CODE(0x8004121Cu)

/* Every code above with the sentence that says what it means, as one list
 * (code, sentence), in the order above. VelloxResultName and
 * VelloxResultDescription read it; so can a caller that wants a table of
 * its own: #define ROW(code, text) ... VELLOX_RESULT_LIST(ROW).
 *
 * The driver-specific codes stand for driver statuses to which this library
 * gives no meaning of its own: their sentences name the statuses, and the
 * driver's maker documents what they mean. */
#define VELLOX_RESULT_LIST(X) \
    X(TOVAL_S_OK, "The operation did what was asked.") \
    X(TOVAL_E_FAIL, "Generic failure: a step failed with no more specific code (a command the driver did not carry out, a device list whose sizes disagree or that counts 1000 devices or more), or the driver reported one of the statuses 0x00047B92 to 0x00047B97, 0x00048BB3, 0x00048BB4, 0x80045362, 0x8004538D, 0x8004538F or 0x80045391.") \
    X(TOVAL_E_DRIVER_5203, "The driver reported status 0x80045360, a driver-specific status.") \
    X(TOVAL_E_DEVICE_UNAVAILABLE, "No peer-to-peer adapter can be used: the management library returned no adapter list or an empty one, or the driver reported status 0x80045361.") \
    X(TOVAL_E_DRIVER_5205, "The driver reported a status from 0x80045363 to 0x8004538C, a driver-specific status.") \
    X(TOVAL_E_DRIVER_5257, "The driver reported status 0x800453D9, a driver-specific status.") \
    X(TOVAL_E_DRIVER_5258, "The driver reported status 0x800453DA, a driver-specific status.") \
    X(TOVAL_E_INVALID_PARAMETER, "A caller argument is unusable (a null pointer, an adapter index outside the adapter table, a record smaller than the command needs), or the driver refused an argument with status 0x8004535F or 0x80045390.") \
    X(TOVAL_E_INVALID_RETURN_VALUE, "The driver's answer does not have the size the operation expects.") \
    X(TOVAL_E_DRIVER_6224, "The driver reported status 0x00000001 or 0x8004538E, a driver-specific status.") \
    X(TOVAL_E_RECORD_TOO_SMALL, "The caller's record is smaller than the operation needs: discovery parameters need a dwSize of at least 60.") \
    X(TOVAL_E_INVALID_OVARN_WIFI_HEADER, "The caller's OVARN_WIFI_HEADER fails an exact-size check: dwVersion above 156, or dwSize not the size of the record it describes.") \
    X(TOVAL_E_INVALID_DATA, "The header is valid but the data it describes is missing (a null pointer).") \
    X(TOVAL_E_UNEXPECTED, "Something the operation did not foresee: an exception caught inside it, or a driver status this library does not know (0x00041BAD, 0x80045392 to 0x800453D8, or any status of no other code).") \
    X(TOVAL_E_DRIVER_626F, "The driver reported status 0x800403E1, a driver-specific status.") \
    X(TOVAL_E_OUT_OF_MEMORY, "A block the operation needs could not be allocated, or the driver sent more list data than it announced.") \
    X(TOVAL_E_NOT_IMPLEMENTED, "The operation exists but does nothing.") \
    X(TOVAL_E_DRIVER_7256, "The driver reported status 0x800473D8, a driver-specific status.") \
    X(TOVAL_E_DRIVER_3207, "The driver reported status 0x00041B9A, 0x00041B9B, 0x00043B98, 0x00044B9C or 0x00047B99, a driver-specific status.") \
    X(TOVAL_E_DRIVER_3208, "The driver reported status 0x00043B9F, a driver-specific status.") \
    X(TOVAL_E_DRIVER_3218, "The driver reported status 0x00043B9D or 0x00047B9E, a driver-specific status.") \
    X(TOVAL_E_DRIVER_4209, "The driver reported status 0x00044BA0, a driver-specific status.") \
    X(TOVAL_E_DRIVER_4219, "The driver reported status 0x00044BAD, a driver-specific status.") \
    X(TOVAL_E_DRIVER_120A, "The driver reported status 0x00041BA1, a driver-specific status.") \
    X(TOVAL_E_DRIVER_120B, "The driver reported status 0x00041BA2, a driver-specific status.") \
    X(TOVAL_E_DRIVER_120C, "The driver reported status 0x00041BA3, a driver-specific status.") \
    X(TOVAL_E_DRIVER_120D, "The driver reported status 0x00041BA4, a driver-specific status.") \
    X(TOVAL_E_DRIVER_120E, "The driver reported status 0x00041BA5, a driver-specific status.") \
    X(TOVAL_E_DRIVER_120F, "The driver reported status 0x00041BA6, a driver-specific status.") \
    X(TOVAL_E_DRIVER_1210, "The driver reported status 0x00041BA7, a driver-specific status.") \
    X(TOVAL_E_DRIVER_1211, "The driver reported status 0x00041BA8, a driver-specific status.") \
    X(TOVAL_E_DRIVER_1212, "The driver reported status 0x00041BA9, a driver-specific status.") \
    X(TOVAL_E_DRIVER_1213, "The driver reported status 0x00041BB1, a driver-specific status.") \
    X(TOVAL_E_DRIVER_1214, "The driver reported status 0x00041BB2, a driver-specific status.") \
    X(TOVAL_E_DRIVER_1215, "The driver reported status 0x00041BAA, a driver-specific status.") \
    X(TOVAL_E_DRIVER_1216, "The driver reported status 0x00041BAB, a driver-specific status.") \
    X(TOVAL_E_DRIVER_1217, "The driver reported status 0x00041BAC, a driver-specific status.") \
    X(TOVAL_E_DRIVER_121A, "The driver reported status 0x00041BAE, a driver-specific status.") \
    X(TOVAL_E_DRIVER_121B, "The driver reported status 0x00041BAF, a driver-specific status.") \
    X(TOVAL_E_DRIVER_121C, "The driver reported status 0x00041BB0, a driver-specific status.")

/* The code's name as written above ("TOVAL_E_INVALID_PARAMETER"), or
 * "unknown result" for a value that is none of them: a result of the
 * management or tracing library passed through unchanged. The text is
 * static; the caller never frees it. */
static inline const char* VelloxResultName(VELLOX_RESULT code) {
    switch (code) {
#define VELLOX_RESULT_NAME_CASE(c, text) case c: return #c;
        VELLOX_RESULT_LIST(VELLOX_RESULT_NAME_CASE)
#undef VELLOX_RESULT_NAME_CASE
    default: return "unknown result";
    }
}

/* One sentence on what the code means (static text, not to be freed). */
static inline const char* VelloxResultDescription(VELLOX_RESULT code) {
    switch (code) {
#define VELLOX_RESULT_TEXT_CASE(c, text) case c: return text;
        VELLOX_RESULT_LIST(VELLOX_RESULT_TEXT_CASE)
#undef VELLOX_RESULT_TEXT_CASE
    default:
        return "Not a code of this library: a result of the management or tracing library, passed through unchanged (negative: a failure; zero or positive: success).";
    }
}

/* ------------------------------------------------------------------------ */
/* Records                                                                   */
/* ------------------------------------------------------------------------ */

/* Describes a caller's record. Passed as its own argument beside the data
 * pointer, never in front of the data. Versions 0 to 156 are accepted where
 * an operation checks the version. */
typedef struct _OVARN_WIFI_HEADER {
    uint32_t dwVersion;
    uint32_t dwSize; /* size of the data block described, header not counted */
} OVARN_WIFI_HEADER;

#define OVARN_WIFI_HEADER_MAX_VERSION 156u

/* One adapter in the narrow form. Fields past abMacAddress belong to the
 * management library and are copied, never read. */
typedef struct _OVARN_ADAPTER_RECORD_A {
    uint32_t dwAdapterIndex;
    uint8_t abMacAddress[6];
    uint8_t abManagementData[1246];
} OVARN_ADAPTER_RECORD_A;

/* One adapter in the wide form; the library copies it whole. */
typedef struct _OVARN_ADAPTER_RECORD_W {
    uint32_t dwAdapterIndex;
    uint8_t abMacAddress[6];
    uint8_t abManagementData[2462];
} OVARN_ADAPTER_RECORD_W;

#define OVARN_MAX_ADAPTERS 20u

/* The management library's adapter lists: a count (taken unchanged, may
 * exceed 20) and room for 20 records. */
typedef struct _OVARN_ADAPTER_LIST_A {
    uint32_t dwCount;
    OVARN_ADAPTER_RECORD_A aAdapters[20];
} OVARN_ADAPTER_LIST_A;

typedef struct _OVARN_ADAPTER_LIST_W {
    uint32_t dwCount;
    OVARN_ADAPTER_RECORD_W aAdapters[20];
} OVARN_ADAPTER_LIST_W;

/* Request handed to the management library's WifiGetAdapterList; dwSize
 * names the list form wanted (25124 narrow, 49444 wide). */
typedef struct _OVARN_ADAPTER_LIST_REQUEST {
    OVARN_WIFI_HEADER header;
    uint8_t abReserved[8];
} OVARN_ADAPTER_LIST_REQUEST;

/* 60-byte discovery parameter block; its layout is the driver's. */
typedef struct _OVARN_PAN_WFD_DISCOVERY_PARAMETERS {
    uint8_t abData[60];
} OVARN_PAN_WFD_DISCOVERY_PARAMETERS;

/* Information-element record (header dwSize 100). The library passes the
 * bytes through; caller and driver agree on their layout. */
typedef struct _OVARN_PAN_WFD_IES_V145 {
    uint8_t abData[100];
} OVARN_PAN_WFD_IES_V145;

#define OVARN_PAN_WFD_IES_MAX 4344u

/* Discovered-device list block as handed out. The block is longer than this
 * struct when devices are present: a device count, 4 bytes passed through,
 * then entries back to back (each begins with its own u32 length, that field
 * included), then 136 bytes passed through. Its size is 144 plus the sum of
 * the entry lengths. */
typedef struct _OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155 {
    uint32_t dwDeviceCount;
    uint32_t dwReserved;
    uint8_t abEntries[136]; /* entries, then the 136 trailing bytes */
} OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155;

/* Connected-device list block as handed out: a device count, then the
 * driver's device data. The block is as long as the size handed back. */
typedef struct _OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145 {
    uint32_t dwDeviceCount;
    uint8_t abDeviceData[52];
} OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145;

/* The start of one entry of the discovered list. Its length counts every
 * byte of the entry, this field included, so the next entry begins dwLength
 * bytes after this one. The dwLength - 4 bytes that follow are the
 * driver's: this library passes them through without reading them, and
 * their layout is the driver's to document (the simulated driver's is in
 * docs/device-lists.md). Entries lie back to back at any byte offset, so
 * read them through VelloxListNext, not through a pointer to this type. */
typedef struct _OVARN_PAN_DISC_WFD_DEVICE_ENTRY {
    uint32_t dwLength;
} OVARN_PAN_DISC_WFD_DEVICE_ENTRY;

/* Bytes of a discovered list before its first entry (count, 4 reserved)
 * and after its last (136 reserved), and of a connected list before its
 * device data (the count). */
#define OVARN_PAN_DISC_WFD_LIST_HEAD 8u
#define OVARN_PAN_DISC_WFD_LIST_TAIL 136u
#define OVARN_PAN_WFD_CONNECTED_LIST_HEAD 4u

/* Block handed out by WifiPanGetWfdCapabilitiesAndStatus. */
typedef struct _OVARN_PAN_WFD_CAPABILITIES_AND_STATUS {
    uint8_t abCapabilities[1044]; /* zero when WFD is not enabled */
    uint8_t abStatus[36];         /* abStatus[0] is bWfdEnabled */
    uint8_t abVersion[4];
} OVARN_PAN_WFD_CAPABILITIES_AND_STATUS;

/* Fixed-size records of the QoS and latency family; layouts are the
 * driver's. */
typedef struct _OVARN_PAN_QOS_PARAMETERS {
    uint8_t abData[136];
} OVARN_PAN_QOS_PARAMETERS;

typedef struct _OVARN_PAN_QOS_DELETE_PARAMETERS {
    uint8_t abData[4];
} OVARN_PAN_QOS_DELETE_PARAMETERS;

typedef struct _OVARN_PAN_LOW_LATENCY_SYNC {
    uint8_t abData[16];
} OVARN_PAN_LOW_LATENCY_SYNC;

/* Event record, 32 bytes, produced by the management library and handed to
 * each registered callback (WifiPanRegisterWfdCallback) as it came. Only
 * events of the peer-to-peer adapter reach a callback: those whose
 * abInterfaceAddress is that adapter's abMacAddress or all zero, and every
 * event with the code OVARN_EVENT_CODE_ANY_ADAPTER. The library reads
 * nothing else of the record; abEventData is the management library's. */
typedef struct _OVARN_EVENT {
    uint8_t abInterfaceAddress[6]; /* all zero: not tied to one adapter */
    uint8_t abReserved[2];
    uint32_t dwEventCode;          /* OVARN_EVENT_CODE_... */
    uint8_t abEventData[20];
} OVARN_EVENT;

/* Event codes. The management library chooses them; this library reads
 * only 258 and passes every event of the peer-to-peer adapter on as it
 * came. The three device codes are those of the management library that
 * the stand-ins model: each carries the peer's address in the first 6
 * bytes of abEventData. */
#define OVARN_EVENT_CODE_ANY_ADAPTER 258u /* delivered whatever the address */
#define OVARN_EVENT_CODE_DEVICE_FOUND 0x0301u
#define OVARN_EVENT_CODE_DEVICE_CONNECTED 0x0302u
#define OVARN_EVENT_CODE_DEVICE_DISCONNECTED 0x0303u

/* A caller's callback: a copy of the event made for this one call (valid
 * until the callback returns) and the context of its registration. */
typedef void (*OVARN_CALLBACK_FUNCTION)(OVARN_EVENT* pEvent, void* pContext);

/* Callback registration record. */
typedef struct _OVARN_CALLBACK {
    OVARN_CALLBACK_FUNCTION pfnCallback; /* identifies the registration */
    void* pContext;                      /* handed back unchanged */
} OVARN_CALLBACK;

VELLOX_STATIC_ASSERT(sizeof(OVARN_WIFI_HEADER) == 8, "header");
VELLOX_STATIC_ASSERT(offsetof(OVARN_WIFI_HEADER, dwSize) == 4, "header");
VELLOX_STATIC_ASSERT(sizeof(OVARN_ADAPTER_RECORD_A) == 1256, "adapter record A");
VELLOX_STATIC_ASSERT(offsetof(OVARN_ADAPTER_RECORD_A, abMacAddress) == 4, "adapter record A");
VELLOX_STATIC_ASSERT(sizeof(OVARN_ADAPTER_RECORD_W) == 2472, "adapter record W");
VELLOX_STATIC_ASSERT(sizeof(OVARN_ADAPTER_LIST_A) == 25124, "adapter list A");
VELLOX_STATIC_ASSERT(offsetof(OVARN_ADAPTER_LIST_A, aAdapters) == 4, "adapter list A");
VELLOX_STATIC_ASSERT(sizeof(OVARN_ADAPTER_LIST_W) == 49444, "adapter list W");
VELLOX_STATIC_ASSERT(offsetof(OVARN_ADAPTER_LIST_W, aAdapters) == 4, "adapter list W");
VELLOX_STATIC_ASSERT(sizeof(OVARN_ADAPTER_LIST_REQUEST) == 16, "adapter list request");
VELLOX_STATIC_ASSERT(sizeof(OVARN_PAN_WFD_DISCOVERY_PARAMETERS) == 60, "discovery parameters");
VELLOX_STATIC_ASSERT(sizeof(OVARN_PAN_WFD_IES_V145) == 100, "IE record");
VELLOX_STATIC_ASSERT(sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155) == 144, "discovered list");
VELLOX_STATIC_ASSERT(sizeof(OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145) == 56, "connected list");
VELLOX_STATIC_ASSERT(sizeof(OVARN_PAN_WFD_CAPABILITIES_AND_STATUS) == 1084, "caps and status");
VELLOX_STATIC_ASSERT(offsetof(OVARN_PAN_WFD_CAPABILITIES_AND_STATUS, abStatus) == 1044, "caps and status");
VELLOX_STATIC_ASSERT(offsetof(OVARN_PAN_WFD_CAPABILITIES_AND_STATUS, abVersion) == 1080, "caps and status");
VELLOX_STATIC_ASSERT(sizeof(OVARN_PAN_QOS_PARAMETERS) == 136, "QoS record");
VELLOX_STATIC_ASSERT(sizeof(OVARN_PAN_QOS_DELETE_PARAMETERS) == 4, "QoS delete record");
VELLOX_STATIC_ASSERT(sizeof(OVARN_PAN_LOW_LATENCY_SYNC) == 16, "low-latency record");
VELLOX_STATIC_ASSERT(sizeof(OVARN_EVENT) == 32, "event");
VELLOX_STATIC_ASSERT(offsetof(OVARN_EVENT, dwEventCode) == 8, "event");
VELLOX_STATIC_ASSERT(sizeof(OVARN_CALLBACK) == 16, "callback record");

/* ------------------------------------------------------------------------ */
/* Walking the device lists                                                  */
/* ------------------------------------------------------------------------ */

/* A walk hands out the entries of a list block one by one and never reads a
 * byte at or past the size it is given, whatever the block holds. Give it
 * the block and the size that the list operation handed out:
 *
 *     VELLOX_LIST_WALK walk;
 *     VELLOX_LIST_ENTRY entry;
 *     VelloxDiscoveredListWalk(&walk, pList, dwListSize);
 *     while (VelloxListNext(&walk, &entry)) {
 *         ... entry.pbData, entry.dwDataSize: the driver's bytes ...
 *     }
 *     if (walk.dwState != VELLOX_WALK_DONE) ... the block is malformed ...
 *
 * The library checks a discovered list's entry lengths before it hands the
 * list out, so with such a block the walk ends in VELLOX_WALK_DONE. */

/* Where a walk stands. */
#define VELLOX_WALK_MORE 0u        /* entries may follow */
#define VELLOX_WALK_DONE 1u        /* every entry the count announces was handed out */
#define VELLOX_WALK_BAD_BLOCK 2u   /* null, or too small for the list's head (and tail) */
#define VELLOX_WALK_BAD_ENTRY 3u   /* an entry is shorter than its length field, or runs past the block */

typedef struct _VELLOX_LIST_WALK {
    const uint8_t* pbBlock;
    uint32_t dwEnd;        /* where the entries must end */
    uint32_t dwOffset;     /* where the next entry begins */
    uint32_t dwCount;      /* entries the block announces (its device count) */
    uint32_t dwIndex;      /* entries handed out so far */
    uint32_t dwRecordSize; /* 0: each entry begins with its length */
    uint32_t dwState;      /* VELLOX_WALK_... */
} VELLOX_LIST_WALK;

/* One entry, inside the block walked. */
typedef struct _VELLOX_LIST_ENTRY {
    const uint8_t* pbEntry; /* first byte of the entry */
    uint32_t dwLength;      /* bytes of the entry */
    const uint8_t* pbData;  /* the driver's bytes: after the length field, if any */
    uint32_t dwDataSize;
    uint32_t dwIndex;       /* position in the list, from 0 */
} VELLOX_LIST_ENTRY;

/* A little-endian u32 at any byte offset. */
static inline uint32_t VelloxReadLe32(const uint8_t* pb) {
    return VELLOX_CAST(uint32_t, pb[0]) | (VELLOX_CAST(uint32_t, pb[1]) << 8) | (VELLOX_CAST(uint32_t, pb[2]) << 16) |
           (VELLOX_CAST(uint32_t, pb[3]) << 24);
}

static inline void VelloxListWalkStart(VELLOX_LIST_WALK* pWalk, const void* pList, uint32_t dwListSize,
                                       uint32_t dwHead, uint32_t dwTail, uint32_t dwRecordSize) {
    pWalk->pbBlock = VELLOX_CAST(const uint8_t*, pList);
    pWalk->dwOffset = dwHead;
    pWalk->dwIndex = 0;
    pWalk->dwRecordSize = dwRecordSize;
    if (!pList || dwListSize < dwHead || dwListSize - dwHead < dwTail) {
        pWalk->dwEnd = 0;
        pWalk->dwCount = 0;
        pWalk->dwState = VELLOX_WALK_BAD_BLOCK;
        return;
    }
    pWalk->dwEnd = dwListSize - dwTail;
    pWalk->dwCount = VelloxReadLe32(pWalk->pbBlock);
    pWalk->dwState = pWalk->dwCount == 0 ? VELLOX_WALK_DONE : VELLOX_WALK_MORE;
}

/* Starts a walk over a discovered list (WifiPanGetDiscoveredWfdDeviceList)
 * of dwListSize bytes: its device count, then that many entries, each
 * beginning with its OVARN_PAN_DISC_WFD_DEVICE_ENTRY length, all of them
 * before the list's 136 trailing bytes. */
static inline void VelloxDiscoveredListWalk(VELLOX_LIST_WALK* pWalk, const void* pList, uint32_t dwListSize) {
    VelloxListWalkStart(pWalk, pList, dwListSize, OVARN_PAN_DISC_WFD_LIST_HEAD, OVARN_PAN_DISC_WFD_LIST_TAIL, 0u);
}

/* Starts a walk over a connected list (WifiPanGetConnectedWfdDeviceList) of
 * dwListSize bytes. The data after its device count is the driver's; when
 * the driver lays it out as one record of dwRecordSize bytes per device
 * (the simulated driver: 44), the walk hands out those records. A record
 * size of 0 makes the walk stop at the first entry with
 * VELLOX_WALK_BAD_ENTRY. */
static inline void VelloxConnectedListWalk(VELLOX_LIST_WALK* pWalk, const void* pList, uint32_t dwListSize,
                                           uint32_t dwRecordSize) {
    VelloxListWalkStart(pWalk, pList, dwListSize, OVARN_PAN_WFD_CONNECTED_LIST_HEAD, 0u, dwRecordSize);
    if (pWalk->dwState == VELLOX_WALK_MORE && dwRecordSize == 0) pWalk->dwState = VELLOX_WALK_BAD_ENTRY;
}

/* Hands out the next entry and returns 1; returns 0, with pWalk->dwState
 * saying why, once the walk has stopped (and on every later call). An
 * entry that is cut off is not handed out. */
static inline int VelloxListNext(VELLOX_LIST_WALK* pWalk, VELLOX_LIST_ENTRY* pEntry) {
    uint32_t room;
    uint32_t length;
    if (pWalk->dwState != VELLOX_WALK_MORE) return 0;
    room = pWalk->dwEnd - pWalk->dwOffset;
    if (pWalk->dwRecordSize != 0) {
        length = pWalk->dwRecordSize;
    } else if (room < 4u) {
        length = 0; /* the length field itself would run past the block */
    } else {
        length = VelloxReadLe32(pWalk->pbBlock + pWalk->dwOffset);
    }
    /* A length below 4 would not cover its own field (0 would never move
     * on); a length past the room would read beyond the block. */
    if ((pWalk->dwRecordSize == 0 && length < 4u) || length > room) {
        pWalk->dwState = VELLOX_WALK_BAD_ENTRY;
        return 0;
    }
    pEntry->pbEntry = pWalk->pbBlock + pWalk->dwOffset;
    pEntry->dwLength = length;
    pEntry->pbData = pWalk->dwRecordSize != 0 ? pEntry->pbEntry : pEntry->pbEntry + 4;
    pEntry->dwDataSize = pWalk->dwRecordSize != 0 ? length : length - 4u;
    pEntry->dwIndex = pWalk->dwIndex;
    pWalk->dwOffset += length;
    pWalk->dwIndex += 1u;
    if (pWalk->dwIndex == pWalk->dwCount) pWalk->dwState = VELLOX_WALK_DONE;
    return 1;
}

/* ------------------------------------------------------------------------ */
/* Exports                                                                   */
/* ------------------------------------------------------------------------ */

/* How to read the comments below.
 *
 * Headers. Where an export takes an OVARN_WIFI_HEADER, send dwVersion
 * OVARN_WIFI_HEADER_MAX_VERSION (where the version is checked, every value
 * up to it is accepted) and the dwSize that the export names. The header is
 * only read.
 *
 * The driver's code. A command that the driver carried out comes back as 0
 * or as the code to which the library maps the driver's status:
 * TOVAL_E_FAIL, TOVAL_E_DEVICE_UNAVAILABLE, TOVAL_E_INVALID_PARAMETER,
 * TOVAL_E_UNEXPECTED, TOVAL_E_DRIVER_6224 or another TOVAL_E_DRIVER_ code
 * (VelloxResultDescription names the statuses behind each). A command that
 * the driver did not carry out comes back as the code of the status it
 * reported, or TOVAL_E_FAIL when it reported none; an adapter index that the
 * command channel refuses comes back as TOVAL_E_INVALID_PARAMETER.
 *
 * Every export that sends commands answers TOVAL_E_DEVICE_UNAVAILABLE when
 * the management library gives no adapter list or an empty one, before it
 * sends anything. An out-value is written only where its export says so;
 * no export writes into a header. */

#if defined(__cplusplus)
extern "C" {
#endif

/* Opens the library's use: creates the lock that serialises operations and
 * registers the library with the tracing library. Returns the tracing
 * library's result, passed through (any value; negative: the registration
 * failed, and the library is usable all the same, without traces). May be
 * called again (the lock is kept, a new trace registration is made). Must
 * not race with itself. */
VELLOX_API VELLOX_RESULT WifiPanInitializeVellox(void);

/* Closes the library's use: deletes the operation lock, unregisters from the
 * tracing library and calls the management library's WifiUninitialize.
 * Returns 0 when no trace registration was held, else the tracing library's
 * result for its withdrawal, passed through (any value). Must not be called
 * while another thread is inside an operation. */
VELLOX_API VELLOX_RESULT WifiPanUninitializeVellox(void);

/* Adapter records. Each call rebuilds the library's adapter table from the
 * management library. pPanAdapter receives one record (1256 bytes narrow,
 * 2472 wide); pdwIndex, if not null, names the record wanted (below the
 * count and below 20), else record 0 is copied.
 * Results, and what is written:
 *   the management library's WifiGetAdapterList result, passed through
 *     (a non-negative value is success): on success *pPanAdapter and, if
 *     not null, *pdwCount; on its failure nothing;
 *   TOVAL_E_INVALID_PARAMETER: a null pPanAdapter (nothing written), or an
 *     index too large (*pdwCount written);
 *   TOVAL_E_DEVICE_UNAVAILABLE: the table is empty (*pdwCount gets 0).
 * *pPanAdapter is written only on success. */
VELLOX_API VELLOX_RESULT WifiPanGetWfdAdapterA(OVARN_ADAPTER_RECORD_A* pPanAdapter,
                                               uint32_t* pdwCount, uint32_t* pdwIndex);
VELLOX_API VELLOX_RESULT WifiPanGetWfdAdapterW(OVARN_ADAPTER_RECORD_W* pPanAdapter,
                                               uint32_t* pdwCount, uint32_t* pdwIndex);

/* Writes the dwAdapterIndex field of the chosen adapter record (record 0
 * when pdwIndex is null) to pdwHandle. Results: TOVAL_E_INVALID_PARAMETER
 * for a null pdwHandle (nothing written); otherwise the results of
 * WifiPanGetWfdAdapterA, with *pdwCount written as it says and *pdwHandle
 * only on success. */
VELLOX_API VELLOX_RESULT WifiPanGetWfdAdapterHandle(uint32_t* pdwHandle, uint32_t* pdwCount,
                                                    uint32_t* pdwIndex);

/* Starts WFD discovery on the peer-to-peer adapter with the caller's 60-byte
 * parameter block: pHeader->dwSize at least 60 (exactly 60 bytes are sent),
 * dwVersion OVARN_WIFI_HEADER_MAX_VERSION (not examined). The devices found
 * are read with WifiPanGetDiscoveredWfdDeviceList.
 * Results: 0 once the driver carried the command out (its status is not
 * examined); TOVAL_E_INVALID_PARAMETER for a null pHeader or pData (tested
 * first) or an adapter index out of the table; TOVAL_E_DEVICE_UNAVAILABLE;
 * TOVAL_E_RECORD_TOO_SMALL for a dwSize below 60; or the driver's code of a
 * command it did not carry out. Every failure but the last sends nothing.
 * Nothing of the caller's is written. */
VELLOX_API VELLOX_RESULT WifiPanInitiateWfdDiscovery(OVARN_WIFI_HEADER* pHeader, void* pData);

/* Reads the WFD information elements that the driver holds. pHeader must not
 * be null; it is not read (send dwVersion OVARN_WIFI_HEADER_MAX_VERSION).
 * *ppIes receives a block of *pdwIesSize bytes owned by the caller (release
 * it with WifiPanApiReleaseWfdMemory), or null when the driver holds none.
 * A block can come with a failing result: release any non-null *ppIes,
 * whatever the result.
 * Results, and what is written:
 *   TOVAL_E_DEVICE_UNAVAILABLE, TOVAL_E_INVALID_PARAMETER (a null argument,
 *     an adapter index out of the table): nothing;
 *   otherwise *ppIes and *pdwIesSize are first set to null and 0, then
 *   the driver's code of a command it did not carry out: null, 0;
 *   the driver's code of the command's status (0 on success): the block and
 *     its size, or null and 0 when the driver holds no IEs;
 *   TOVAL_E_INVALID_RETURN_VALUE: the driver announced more IE bytes than
 *     the response can hold (above 4348): null, 0;
 *   TOVAL_E_FAIL: no memory for the block: null, and *pdwIesSize the
 *     driver's length;
 *   TOVAL_E_UNEXPECTED: an exception inside: null, 0. */
VELLOX_API VELLOX_RESULT WifiPanGetWfdIes(OVARN_WIFI_HEADER* pHeader, void** ppIes,
                                          uint32_t* pdwIesSize);

/* Hands the driver new WFD information elements. dwMode 1 sends dwIesSize
 * bytes (1 to OVARN_PAN_WFD_IES_MAX) from pIes, with pHeader describing the
 * IE record: dwVersion at most OVARN_WIFI_HEADER_MAX_VERSION, dwSize
 * exactly 100. Any other dwMode sends an empty block and reads neither pIes,
 * dwIesSize nor the header's fields (pHeader must still not be null).
 * Results: the driver's code of the command, carried out or not (0 on
 * success); TOVAL_E_DEVICE_UNAVAILABLE; TOVAL_E_INVALID_PARAMETER for a null
 * pHeader, an adapter index out of the table, or in mode 1 a null pIes or a
 * dwIesSize of 0; TOVAL_E_FAIL, with nothing sent, when mode 1's header is
 * refused (this export does not answer TOVAL_E_INVALID_OVARN_WIFI_HEADER),
 * dwIesSize is above OVARN_PAN_WFD_IES_MAX, or there is no memory for the
 * request; TOVAL_E_UNEXPECTED for an exception inside. Nothing of the
 * caller's is written. */
VELLOX_API VELLOX_RESULT WifiPanSetWfdIes(OVARN_WIFI_HEADER* pHeader, OVARN_PAN_WFD_IES_V145* pIes,
                                          uint32_t dwIesSize, uint32_t dwMode);

/* Reads the list of discovered WFD devices. pHeader: dwVersion at most
 * OVARN_WIFI_HEADER_MAX_VERSION, dwSize exactly 144
 * (sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155)); it is checked only
 * after the list has been fetched. listOption is forwarded to the driver
 * unchanged; its meaning is the driver's.
 * On success (0) *ppDeviceList is a block of *pListSize bytes owned by the
 * caller (release it with WifiPanApiReleaseWfdMemory); walk its entries
 * with VelloxDiscoveredListWalk. No block is handed out with a failure:
 * *ppDeviceList is written only on success.
 * Results, and what *pListSize holds:
 *   TOVAL_E_DEVICE_UNAVAILABLE; TOVAL_E_INVALID_PARAMETER for a null
 *     pHeader, ppDeviceList or pListSize or an adapter index out of the
 *     table: not written, nothing sent;
 *   the fetch failed: 0. TOVAL_E_FAIL for a request the driver did not
 *     carry out (its status is not examined), a last chunk short of the
 *     announced total, a chunk above 4340 bytes that stays within the
 *     total, 16 empty chunks in a row that announce more, or entry lengths
 *     that do not add up to the total; TOVAL_E_OUT_OF_MEMORY for a chunk
 *     that runs past the announced total, whatever its size;
 *     TOVAL_E_UNEXPECTED for no memory for the block or an exception;
 *   the fetched list refused: the fetched size. TOVAL_E_FAIL for a device
 *     count of 1000 or more; TOVAL_E_INVALID_OVARN_WIFI_HEADER for a
 *     header refused after the fetch. */
VELLOX_API VELLOX_RESULT WifiPanGetDiscoveredWfdDeviceList(
    OVARN_WIFI_HEADER* pHeader, OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155** ppDeviceList,
    uint32_t* pListSize, int32_t listOption);

/* Reads the list of connected WFD devices; as WifiPanGetDiscoveredWfdDeviceList
 * (the same results, the same out-values), with these differences. pHeader's
 * dwSize must be exactly 56
 * (sizeof(OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145)). The data after
 * the device count is the driver's and has no entry lengths, so the fetch
 * checks none: walk it with VelloxConnectedListWalk and the driver's record
 * size. A fetched block of fewer than 4 bytes, which holds no device count,
 * is refused with TOVAL_E_FAIL and *pListSize keeps the fetched size. */
VELLOX_API VELLOX_RESULT WifiPanGetConnectedWfdDeviceList(
    OVARN_WIFI_HEADER* pHeader, OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145** ppDeviceList,
    uint32_t* pListSize);

/* Gives back a block that the library handed out: a device list, the IEs of
 * WifiPanGetWfdIes, the block of WifiPanGetWfdCapabilitiesAndStatus.
 * Returns 0, or TOVAL_E_INVALID_PARAMETER for null. Nothing else may be
 * passed, and no block twice: the library cannot tell. */
VELLOX_API VELLOX_RESULT WifiPanApiReleaseWfdMemory(void* pMemory);

/* Reads WFD status, version and (when WFD is enabled) capabilities into one
 * 1084-byte block (OVARN_PAN_WFD_CAPABILITIES_AND_STATUS) owned by the
 * caller; release it with WifiPanApiReleaseWfdMemory. All three pointers
 * must be non-null; pHeader is not read (send dwVersion
 * OVARN_WIFI_HEADER_MAX_VERSION).
 * Results, and what is written:
 *   0: the block and 1084; also when the driver reported a failing status
 *     for a query it answered (that answer's part is what it sent);
 *   TOVAL_E_INVALID_PARAMETER for a null pointer (tested first),
 *     TOVAL_E_DEVICE_UNAVAILABLE, the driver's code of a query it did not
 *     carry out, TOVAL_E_OUT_OF_MEMORY for no memory for an answer's copy:
 *     nothing;
 *   TOVAL_E_OUT_OF_MEMORY for no memory for the block: *ppCapsAndStatus
 *     null, the size not written. */
VELLOX_API VELLOX_RESULT WifiPanGetWfdCapabilitiesAndStatus(OVARN_WIFI_HEADER* pHeader,
                                                            void** ppCapsAndStatus,
                                                            uint32_t* pdwCapsAndStatusSize);

/* Peer-to-peer parameter commands: pHeader->dwSize bytes (0 to 4352) of pData
 * go to the driver unread; dwVersion is not examined (send
 * OVARN_WIFI_HEADER_MAX_VERSION). Results: 0 once the driver carried the
 * command out (its status is not examined); the driver's code of a command
 * it did not carry out; TOVAL_E_DEVICE_UNAVAILABLE; TOVAL_E_INVALID_PARAMETER
 * for a null pHeader or pData, a dwSize above 4352 or an adapter index out
 * of the table (nothing sent). Nothing of the caller's is written. */
VELLOX_API VELLOX_RESULT WifiPanSetProbeRequestIndicationState(OVARN_WIFI_HEADER* pHeader, void* pData);
VELLOX_API VELLOX_RESULT WifiPanSetPreferredListenChannel(OVARN_WIFI_HEADER* pHeader, void* pData);
VELLOX_API VELLOX_RESULT WifiPanSetPreferredOperatingChannel(OVARN_WIFI_HEADER* pHeader, void* pData);
VELLOX_API VELLOX_RESULT WifiPanSetWfaSigmaStaSleep(OVARN_WIFI_HEADER* pHeader, void* pData);
VELLOX_API VELLOX_RESULT WifiPanSetWfaSigmaGoNoaParameters(OVARN_WIFI_HEADER* pHeader, void* pData);
VELLOX_API VELLOX_RESULT WifiPanSetConfigGoOpppsParameters(OVARN_WIFI_HEADER* pHeader, void* pData);

/* Not implemented: always TOVAL_E_NOT_IMPLEMENTED; reads no argument. */
VELLOX_API VELLOX_RESULT WifiPanSetWfaSigmaUapsdConfig(OVARN_WIFI_HEADER* pHeader, void* pData);

/* QoS and latency family: the first N bytes of pData go to the driver
 * (N = 136 set, 4 delete, 16 low-latency sync; pHeader->dwSize at least N,
 * dwVersion not examined: send OVARN_WIFI_HEADER_MAX_VERSION).
 * Results: 0 once the driver carried the command out (its status is not
 * examined), WifiPanSetQosParameters having replaced the first 136 bytes of
 * pData with the driver's answer; TOVAL_E_INVALID_RETURN_VALUE from
 * WifiPanSetQosParameters when the answer is not 136 bytes; the driver's
 * code of a command it did not carry out; TOVAL_E_DEVICE_UNAVAILABLE;
 * TOVAL_E_INVALID_PARAMETER for a null pHeader or pData, a dwSize below N or
 * an adapter index out of the table (nothing sent). pData is written only
 * by WifiPanSetQosParameters, and only when it returns 0. */
VELLOX_API VELLOX_RESULT WifiPanSetQosParameters(OVARN_WIFI_HEADER* pHeader, void* pData);
VELLOX_API VELLOX_RESULT WifiPanDeleteQosParameters(OVARN_WIFI_HEADER* pHeader, void* pData);
VELLOX_API VELLOX_RESULT WifiPanSetLowLatencySync(OVARN_WIFI_HEADER* pHeader, void* pData);

/* Writes 1 to *pIsDcmCapable when the adapter is DCM-capable, else 0.
 * Results: the driver's code of the query's status (0 on success), with the
 * answer written whenever the driver carried the query out, also with a
 * failing code; the driver's code of a query it did not carry out,
 * TOVAL_E_DEVICE_UNAVAILABLE, TOVAL_E_INVALID_PARAMETER (null, or an
 * adapter index out of the table): nothing written. */
VELLOX_API VELLOX_RESULT WifiPanWfdIsDCMCapable(uint32_t* pIsDcmCapable);

/* Not implemented: always TOVAL_E_NOT_IMPLEMENTED; reads no argument. */
VELLOX_API VELLOX_RESULT WifiPanGetAdaptiveStreamingInfo(OVARN_WIFI_HEADER* pHeader, void* pData);

/* Registers a callback for adapter events of the peer-to-peer adapter. The
 * record is copied; registering the same function again moves it to the end
 * with the new context. Returns the management library's result when this
 * registration leaves one callback listed, or finds the library not
 * registered with the management library (after a refusal of either kind);
 * 0 for later ones; TOVAL_E_INVALID_PARAMETER for a null record or
 * function; TOVAL_E_FAIL when a new callback finds no memory (nothing
 * changes). Moving a listed callback never fails for lack of memory; when
 * memory is short it may wait, as a deregistration does, for the deliveries
 * in progress, and inside a delivery it then gives the callback its new
 * context where it stands instead of moving it.
 *
 * Callbacks run on the management library's thread, one after another in
 * list order, each with its own copy of the 32-byte event (valid until it
 * returns) and its context; no lock of this library is held meanwhile. A
 * callback may register and deregister callbacks, itself included; such a
 * change never waits and counts from the next event. When another thread is
 * making a call to the management library at that moment, the change
 * returns 0 at once and the management call it needs is made later by that
 * thread; its result then reaches no caller. A callback must not wait for
 * a thread that is deregistering a callback outside a delivery: that thread
 * waits for this delivery (deadlock). */
VELLOX_API VELLOX_RESULT WifiPanRegisterWfdCallback(OVARN_CALLBACK* pOvarnCallback);

/* Removes the registration of a callback function; it needs no memory and
 * cannot fail for lack of it. Returns the management library's result when
 * the list becomes (or was) empty, else 0, also for a function not listed;
 * TOVAL_E_INVALID_PARAMETER for null. After a refused withdrawal the next
 * registration registers with the management library again.
 *
 * Outside a delivery it returns only once no delivery that began before it
 * is still running, so the callback is not called again and its context may
 * be freed; for that it waits for the deliveries in progress, and a callback
 * that waits for the deregistering thread deadlocks. Called from inside a
 * callback it does not wait (it cannot wait for its own delivery): the
 * deliveries in progress, this one included, may still call the removed
 * callback; later ones do not. */
VELLOX_API VELLOX_RESULT WifiPanDeregisterWfdCallback(OVARN_CALLBACK_FUNCTION pfnCallback);

#if defined(__cplusplus)
} /* extern "C" */

/* C++ exports (decorated names). */

/* Rebuild the narrow or wide adapter table; return WifiGetAdapterList's
 * result, passed through (any value; success without a list keeps the
 * earlier table). */
VELLOX_CXX_API VELLOX_RESULT BuildWfdAdapterListA() VELLOX_DECORATED("?BuildWfdAdapterListA@@YAJXZ");
VELLOX_CXX_API VELLOX_RESULT BuildWfdAdapterListW() VELLOX_DECORATED("?BuildWfdAdapterListW@@YAJXZ");

/* Checks the header of an IE record (dwVersion at most
 * OVARN_WIFI_HEADER_MAX_VERSION, dwSize 100) and then a non-null pData, and
 * stores pData through ppIes. Copies nothing. Results: 0;
 * TOVAL_E_INVALID_OVARN_WIFI_HEADER (also with a null pData: the header is
 * tested first); TOVAL_E_INVALID_DATA; TOVAL_E_INVALID_PARAMETER for a null
 * ppIes or pHeader. *ppIes is written only on success. */
VELLOX_CXX_API VELLOX_RESULT CopyWFDIEFromClientStuct(OVARN_PAN_WFD_IES_V145** ppIes,
                                                  OVARN_WIFI_HEADER* pHeader, void* pData)
    VELLOX_DECORATED("?CopyWFDIEFromClientStuct@@YAJPEAPEAU_OVARN_PAN_WFD_IES_V145@@PEAU_OVARN_WIFI_HEADER@@PEAX@Z");

/* The chunked fetches of the two lists for the adapter at adapterIndex. On
 * success (0) the block (caller-owned) goes through ppDeviceList and its
 * size into listSize. Arguments are not checked: both out-parameters must be
 * valid, and an index that names no adapter fails the first request.
 * Results: those of the fetch under WifiPanGetDiscoveredWfdDeviceList
 * (TOVAL_E_FAIL, TOVAL_E_OUT_OF_MEMORY, TOVAL_E_UNEXPECTED; the connected
 * list has no entry-length check). On failure neither out-parameter is
 * written, except that the discovered list's fetch sets *ppDeviceList to
 * null when the entry lengths do not add up. */
VELLOX_CXX_API VELLOX_RESULT GetWFDConnectedDevListInternal(
    uint32_t adapterIndex, OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145** ppDeviceList,
    uint32_t& listSize)
    VELLOX_DECORATED("?GetWFDConnectedDevListInternal@@YAJIPEAPEAU_OVARN_PAN_WFD_CONNECTED_DEVICE_DATA_LIST_V145@@AEAI@Z");
VELLOX_CXX_API VELLOX_RESULT GetWFDDiscDeviceDataListInternal(
    uint32_t adapterIndex, OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155** ppDeviceList,
    uint32_t& listSize, int32_t listOption)
    VELLOX_DECORATED("?GetWFDDiscDeviceDataListInternal@@YAJIPEAPEAU_OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155@@AEAIH@Z");

#endif /* __cplusplus */

#endif /* VELLOX_VELLOX_H */
