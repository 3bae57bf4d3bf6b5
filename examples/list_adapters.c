/* list_adapters: the smallest Vellox application. Opens the library, prints
 * the wireless adapters that the management library reports, starts WFD
 * discovery on the peer-to-peer adapter (the first one) and closes the
 * library. Exits non-zero when a step fails. */
#include <stdio.h>
#include <string.h>

#include <vellox/vellox.h>

static unsigned long Bits(VELLOX_RESULT result) { return (unsigned long)(uint32_t)result; }

/* The record's name, where the management library keeps one: a narrow
 * string at the start of its own data. Empty when there is none. */
static const char* AdapterName(const OVARN_ADAPTER_RECORD_A* record) {
    const char* data = (const char*)record->abManagementData;
    return memchr(data, '\0', sizeof(record->abManagementData)) != NULL ? data : "";
}

int main(void) {
    OVARN_ADAPTER_RECORD_A record;
    OVARN_PAN_WFD_DISCOVERY_PARAMETERS parameters;
    OVARN_WIFI_HEADER header;
    uint32_t count = 0;
    uint32_t index;
    VELLOX_RESULT result;
    int failed = 0;

    result = WifiPanInitializeVellox();
    printf("WifiPanInitializeVellox: %08lx\n", Bits(result));

    index = 0;
    result = WifiPanGetWfdAdapterA(&record, &count, &index);
    if (result < 0) {
        printf("WifiPanGetWfdAdapterA: %08lx\n", Bits(result));
        failed = 1;
    }
    printf("%lu adapter(s)\n", (unsigned long)count);
    for (index = 0; !failed && index < count && index < OVARN_MAX_ADAPTERS; ++index) {
        result = WifiPanGetWfdAdapterA(&record, NULL, &index);
        if (result < 0) {
            printf("WifiPanGetWfdAdapterA(%lu): %08lx\n", (unsigned long)index, Bits(result));
            failed = 1;
            break;
        }
        printf("  [%lu]%s index %lu  %02x:%02x:%02x:%02x:%02x:%02x  %s\n", (unsigned long)index,
               index == 0 ? " PAN" : "    ", (unsigned long)record.dwAdapterIndex, record.abMacAddress[0],
               record.abMacAddress[1], record.abMacAddress[2], record.abMacAddress[3], record.abMacAddress[4],
               record.abMacAddress[5], AdapterName(&record));
    }

    memset(&parameters, 0, sizeof(parameters));
    header.dwVersion = OVARN_WIFI_HEADER_MAX_VERSION;
    header.dwSize = (uint32_t)sizeof(parameters);
    result = WifiPanInitiateWfdDiscovery(&header, &parameters);
    printf("WifiPanInitiateWfdDiscovery: %08lx%s\n", Bits(result), result < 0 ? "" : " (discovery started)");
    if (result < 0) failed = 1;

    result = WifiPanUninitializeVellox();
    printf("WifiPanUninitializeVellox: %08lx\n", Bits(result));
    if (result < 0) failed = 1;
    return failed;
}
