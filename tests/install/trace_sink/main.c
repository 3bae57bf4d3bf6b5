/* A program of one's own that chooses the trace stand-in's sink, built
 * against the installed headers and linked with the stand-in itself: the
 * capture holds the library's message from WifiPanInitializeVellox. */
#include <stdio.h>
#include <string.h>

#include <vellox/sim/nomix_sim.h>
#include <vellox/vellox.h>

int main(void) {
    NOMIX_SIM_MESSAGE message;
    size_t index;
    size_t count;
    int found = 0;
    if (!NomixSim_SetSink(NOMIX_SIM_SINK_CAPTURE, NULL)) {
        printf("NomixSim_SetSink refused the capture sink\n");
        return 1;
    }
    if (WifiPanInitializeVellox() < 0) {
        printf("WifiPanInitializeVellox failed\n");
        return 1;
    }
    (void)WifiPanUninitializeVellox();
    count = NomixSim_CaptureCount();
    for (index = 0; index < count && !found; ++index)
        found = NomixSim_CaptureGet(index, &message) && strstr(message.text, "WifiPanInitializeVellox") != NULL;
    if (!found) {
        printf("%lu messages captured, none from WifiPanInitializeVellox\n", (unsigned long)count);
        return 1;
    }
    printf("captured the library's trace: %lu messages\n", (unsigned long)count);
    return 0;
}
