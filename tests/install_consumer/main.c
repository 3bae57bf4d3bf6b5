/* Calls the installed library: the header is found through the package's
 * include directory and the library through its imported target. */
#include <stdio.h>

#include <vellox/vellox.h>

int main(void) {
    const VELLOX_RESULT result = WifiPanApiReleaseWfdMemory(NULL);
    if (result != TOVAL_E_INVALID_PARAMETER) {
        printf("unexpected result %08lx\n", (unsigned long)(uint32_t)result);
        return 1;
    }
    printf("installed Vellox %s answers\n", VELLOX_VERSION_STRING);
    return 0;
}
