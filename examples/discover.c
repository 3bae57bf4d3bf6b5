/* discover: starts WFD discovery on the peer-to-peer adapter, reads the
 * discovered-device list a few times while the driver finds devices, and
 * prints the devices of the last reading. Written in C99 against the public
 * header alone. Exits non-zero when a step fails or no device was found.
 *
 * The entries' contents are the driver's; this program reads them as the
 * simulated driver lays them out: u32 entry length, 6-byte peer address,
 * 2 bytes of padding, NUL-terminated name, then the peer's WFD information
 * elements. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <vellox/vellox.h>

static unsigned long Bits(VELLOX_RESULT result) { return (unsigned long)(uint32_t)result; }

static uint32_t LoadU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* A moment between readings. C99 has no sleep; clock() is enough here. */
static void Pause(void) {
    const clock_t until = clock() + CLOCKS_PER_SEC / 10;
    while (clock() < until) {
    }
}

/* Reads the list; returns the device count, or -1 on failure. With print
 * set, prints each device. */
static long ReadDevices(int print) {
    OVARN_WIFI_HEADER header;
    OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155* list = NULL;
    uint32_t size = 0;
    uint32_t i;
    size_t position = 8;
    long count;
    VELLOX_RESULT result;

    header.dwVersion = OVARN_WIFI_HEADER_MAX_VERSION;
    header.dwSize = (uint32_t)sizeof(OVARN_PAN_DISC_WFD_DEVICE_DATA_LIST_V155);
    result = WifiPanGetDiscoveredWfdDeviceList(&header, &list, &size, 0);
    if (result < 0) {
        printf("WifiPanGetDiscoveredWfdDeviceList: %08lx\n", Bits(result));
        return -1;
    }
    count = (long)list->dwDeviceCount;
    if (print) printf("%ld device(s)\n", count);
    for (i = 0; print && i < list->dwDeviceCount; ++i) {
        const uint8_t* entry = (const uint8_t*)list + position;
        const uint32_t length = LoadU32(entry);
        /* The library has checked that the entry lengths add up to the
         * block; the name is read only within its entry. */
        const char* name = (const char*)entry + 12;
        const size_t room = length > 12 ? length - 12 : 0;
        const char* end = room != 0 ? (const char*)memchr(name, '\0', room) : NULL;
        const int nameLength = (int)(end != NULL ? (size_t)(end - name) : room);
        printf("  %02x:%02x:%02x:%02x:%02x:%02x  %.*s  (%lu bytes)\n", entry[4], entry[5], entry[6], entry[7],
               entry[8], entry[9], nameLength, name, (unsigned long)length);
        position += length;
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
