/* The version macros of the public header: they give the project's version
 * (passed in by the build as VELLOX_EXPECTED_VERSION), the numbers agree with
 * the string, and VELLOX_VERSION orders releases. */
#include <vellox/vellox.h>

#include <stdio.h>
#include <string.h>

#if VELLOX_VERSION < VELLOX_MAKE_VERSION(1, 0, 0)
#error "VELLOX_VERSION is usable in #if and at least 1.0.0"
#endif

int main(void) {
    char fromNumbers[32];
    int failures = 0;
    snprintf(fromNumbers, sizeof fromNumbers, "%d.%d.%d", VELLOX_VERSION_MAJOR, VELLOX_VERSION_MINOR,
             VELLOX_VERSION_PATCH);
    if (strcmp(VELLOX_VERSION_STRING, VELLOX_EXPECTED_VERSION) != 0) {
        printf("FAILED: VELLOX_VERSION_STRING is %s, the project is %s\n", VELLOX_VERSION_STRING,
               VELLOX_EXPECTED_VERSION);
        ++failures;
    }
    if (strcmp(fromNumbers, VELLOX_VERSION_STRING) != 0) {
        printf("FAILED: the numbers give %s, the string is %s\n", fromNumbers, VELLOX_VERSION_STRING);
        ++failures;
    }
    if (VELLOX_MAKE_VERSION(1, 2, 3) <= VELLOX_MAKE_VERSION(1, 1, 99) ||
        VELLOX_MAKE_VERSION(2, 0, 0) <= VELLOX_MAKE_VERSION(1, 99, 99) ||
        VELLOX_VERSION != VELLOX_MAKE_VERSION(VELLOX_VERSION_MAJOR, VELLOX_VERSION_MINOR, VELLOX_VERSION_PATCH)) {
        printf("FAILED: VELLOX_MAKE_VERSION does not order versions\n");
        ++failures;
    }
    if (failures == 0) printf("version %s\n", VELLOX_VERSION_STRING);
    return failures == 0 ? 0 : 1;
}
