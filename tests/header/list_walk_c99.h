/* The list walkers of the public header, compiled as strict C99 in
 * list_walk_c99.c and called from the C++ test, so that both languages'
 * compilations of the same inline code meet the same blocks. */
#ifndef VELLOX_TESTS_LIST_WALK_C99_H
#define VELLOX_TESTS_LIST_WALK_C99_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What one walk handed out: each entry's offset in the block and its
 * length, up to `room` of them, and the walk's final state. */
typedef struct WALK_RECORD {
    uint32_t dwState;
    uint32_t dwEntries;
    uint32_t adwOffset[64];
    uint32_t adwLength[64];
    uint32_t adwDataOffset[64];
    uint32_t adwDataSize[64];
    uint32_t dwCallsAfterStop; /* further VelloxListNext calls that handed out an entry (must stay 0) */
} WALK_RECORD;

/* Walks a discovered list, or with `connected` set a connected list of
 * records of recordSize bytes. */
void WalkInC99(const void* block, uint32_t size, int connected, uint32_t recordSize, WALK_RECORD* record);

#ifdef __cplusplus
}
#endif

#endif
