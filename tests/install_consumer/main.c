/* Calls the installed library, run against the stand-ins: the header is
 * found through the package's include directory (or pkg-config) and the
 * library through its imported target (or -lvellox). The stand-ins' two
 * adapters show that the outside libraries were reached. */
#include <stdio.h>

#include <vellox/vellox.h>

int main(void) {
    OVARN_ADAPTER_RECORD_A record;
    uint32_t count = 0;
    uint32_t index = 0;
    VELLOX_RESULT result = WifiPanApiReleaseWfdMemory(NULL);
    if (result != TOVAL_E_INVALID_PARAMETER) {
        printf("WifiPanApiReleaseWfdMemory(NULL): unexpected result %08lx\n", (unsigned long)(uint32_t)result);
        return 1;
    }
    if (WifiPanInitializeVellox() < 0) {
        printf("WifiPanInitializeVellox failed\n");
        return 1;
    }
    result = WifiPanGetWfdAdapterA(&record, &count, &index);
    (void)WifiPanUninitializeVellox();
    if (result != TOVAL_S_OK || count != 2 || record.dwAdapterIndex != 0) {
        printf("WifiPanGetWfdAdapterA: result %08lx, %lu adapters; the stand-ins have two\n",
               (unsigned long)(uint32_t)result, (unsigned long)count);
        return 1;
    }
    printf("installed Vellox %s answers, %lu adapters\n", VELLOX_VERSION_STRING, (unsigned long)count);
    return 0;
}
