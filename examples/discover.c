/* discover: starts WFD discovery on the peer-to-peer adapter, reads the
 * discovered-device list a few times while the driver finds devices, and
 * prints the devices of the last reading. Written in C99 against the public
 * header alone; the list is read with the header's walker, which hands out
 * whole entries only and never reads past the size the library gave. Exits
 * non-zero when a step fails, the list is malformed or no device was found.
 *
 * What an entry holds after its length field is the driver's. This program
 * reads it as the simulated driver lays it out (docs/device-lists.md):
 * 6-byte peer address, 2 bytes of padding, NUL-terminated name, then the
 * peer's WFD information elements. */
/* nanosleep is POSIX, not C99: asked for before the first header. */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif

#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

#include <vellox/vellox.h>

static unsigned long Bits(VELLOX_RESULT result) { return (unsigned long)(uint32_t)result; }

/* The simulated driver's part of an entry: address, padding, name. */
#define SIM_ADDRESS_SIZE 6u
#define SIM_NAME_OFFSET 8u

/* Prints one entry's driver bytes as the simulated driver lays them out;
 * every read stays within the entry's dwDataSize bytes. */
static void PrintEntry(const VELLOX_LIST_ENTRY* entry) {
    const uint8_t* data = entry->pbData;
    const uint32_t size = entry->dwDataSize;
    const char* name;
    const char* end;
    uint32_t room;
    uint32_t nameLength;
    uint32_t ieBytes;

    if (size < SIM_NAME_OFFSET) {
        printf("  [%lu] %lu bytes, too short for an address\n", (unsigned long)entry->dwIndex,
               (unsigned long)entry->dwLength);
        return;
    }
    name = (const char*)data + SIM_NAME_OFFSET;
    room = size - SIM_NAME_OFFSET;
    end = room != 0 ? (const char*)memchr(name, '\0', room) : NULL;
    nameLength = end != NULL ? (uint32_t)(end - name) : room;
    /* What follows the name's NUL is the peer's information elements. */
    ieBytes = end != NULL ? room - nameLength - 1u : 0u;
    printf("  [%lu] %02x:%02x:%02x:%02x:%02x:%02x  %-16.*s  %2lu-byte entry, %2lu bytes of IEs\n",
           (unsigned long)entry->dwIndex, data[0], data[1], data[2], data[3], data[4], data[5], (int)nameLength, name,
           (unsigned long)entry->dwLength, (unsigned long)ieBytes);
}

/* A tenth of a second between readings, asleep: C99 has no sleep of its
 * own, and a loop on clock() would keep a core busy the whole time. */
static void Pause(void) {
#if defined(_WIN32)
    Sleep(100);
#else
    struct timespec wait;
    wait.tv_sec = 0;
    wait.tv_nsec = 100000000L;
    /* Woken early by a signal: the rest of the wait is slept too. */
    while (nanosleep(&wait, &wait) != 0) {
    }
#endif
}

/* Reads the list; returns the device count, or -1 on failure. With print
 * set, prints each device. */
static long ReadDevices(int print) {
    OVARN_WIFI_HEADER header;
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = NULL;
    uint32_t size = 0;
    VELLOX_LIST_WALK walk;
    VELLOX_LIST_ENTRY entry;
    long count;
    VELLOX_RESULT result;

    header.dwVersion = OVARN_WIFI_HEADER_MAX_VERSION;
    header.dwSize = (uint32_t)sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155);
    result = WifiPanGetDiscoveredWfdDeviceList(&header, &list, &size, 0);
    if (result < 0) {
        /* No block comes with a failure: there is nothing to release. */
        printf("WifiPanGetDiscoveredWfdDeviceList failed: %s (0x%08lX): %s\n", VelloxResultName(result),
               Bits(result), VelloxResultDescription(result));
        return -1;
    }
    VelloxDiscoveredListWalk(&walk, list, size);
    count = (long)walk.dwCount;
    if (print) printf("%ld device(s), %lu-byte list\n", count, (unsigned long)size);
    while (VelloxListNext(&walk, &entry)) {
        if (print) PrintEntry(&entry);
    }
    if (walk.dwState != VELLOX_WALK_DONE) {
        printf("malformed list: entry %lu of %ld does not fit the %lu-byte block\n", (unsigned long)walk.dwIndex,
               count, (unsigned long)size);
        count = -1;
    }
    WifiPanApiReleaseWfdMemory(list);
    return count;
}

int main(void) {
    OVARN_PAN_WFD_DISCOVERY_PARAMETERS parameters;
    OVARN_WIFI_HEADER header;
    VELLOX_RESULT result;
    long count = 0;
    long previous = -1;
    int steady = 0;
    int reading;
    int failed = 0;

    WifiPanInitializeVellox();

    memset(&parameters, 0, sizeof(parameters));
    header.dwVersion = OVARN_WIFI_HEADER_MAX_VERSION;
    header.dwSize = (uint32_t)sizeof(parameters);
    result = WifiPanInitiateWfdDiscovery(&header, &parameters);
    if (result < 0) {
        printf("WifiPanInitiateWfdDiscovery: %08lx\n", Bits(result));
        failed = 1;
    }

    /* Up to 5 s; done once the count has held for three readings. */
    for (reading = 0; !failed && reading < 50 && steady < 3; ++reading) {
        Pause();
        count = ReadDevices(0);
        if (count < 0) failed = 1;
        steady = count > 0 && count == previous ? steady + 1 : 0;
        previous = count;
    }
    if (!failed && ReadDevices(1) <= 0) failed = 1;

    WifiPanUninitializeVellox();
    return failed;
}
