/* The public header's list walkers as a C99 caller compiles them. */
#include "list_walk_c99.h"

#include <string.h>

#include <vellox/vellox.h>

/* Runs one walk to its end and stores each entry's pointers as offsets from the block, which the
   test can compare with fixed numbers. */
void WalkInC99(const void* block, uint32_t size, int connected, uint32_t recordSize, WALK_RECORD* record) {
    VELLOX_LIST_WALK walk;
    VELLOX_LIST_ENTRY entry;
    const uint8_t* base = (const uint8_t*)block;
    int i;

    /* The counters below only add up, so they must start at 0. */
    memset(record, 0, sizeof(*record));
    if (connected) {
        VelloxConnectedListWalk(&walk, block, size, recordSize);
    } else {
        VelloxDiscoveredListWalk(&walk, block, size);
    }
    while (VelloxListNext(&walk, &entry)) {
        /* Entries past the 64 slots are still counted, just not stored. */
        if (record->dwEntries < 64u) {
            record->adwOffset[record->dwEntries] = (uint32_t)(entry.pbEntry - base);
            record->adwLength[record->dwEntries] = entry.dwLength;
            record->adwDataOffset[record->dwEntries] = (uint32_t)(entry.pbData - base);
            record->adwDataSize[record->dwEntries] = entry.dwDataSize;
        }
        ++record->dwEntries;
    }
    /* Taken before the extra calls below, so it is the state that ended the loop. */
    record->dwState = walk.dwState;
    for (i = 0; i < 3; ++i) record->dwCallsAfterStop += (uint32_t)VelloxListNext(&walk, &entry);
}
