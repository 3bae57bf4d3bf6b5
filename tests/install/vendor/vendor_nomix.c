/* A "vendor" tracing library for the install test: the contracted names and
 * signatures; it writes every trace line to standard error behind
 * "vendor-nomix: ", where the stand-in writes nothing until told to. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include <vellox/vellox.h>

/* Default visibility keeps these functions exported even when the library is built with hidden
   visibility. */
#define VENDOR_API __attribute__((visibility("default")))

/* Registration keeps no state: each caller gets the same number, and the functions below ignore
   it. A null provider pointer still succeeds. */
VENDOR_API VELLOX_RESULT RegisterEvTrace(uint32_t* provider, void* registration) {
    (void)registration;
    if (provider != 0) *provider = 7;
    return TOVAL_S_OK;
}

VENDOR_API VELLOX_RESULT UnRegisterEvTrace(uint32_t provider) {
    (void)provider;
    return TOVAL_S_OK;
}

VENDOR_API VELLOX_RESULT EvTraceFormatArgs(uint32_t provider, uint32_t level, uint32_t a, uint32_t b, void* c,
                                           uint8_t d, const char* format, va_list args, const char* file,
                                           int32_t line, uint64_t timestamp, uint32_t pid, uint32_t tid) {
    (void)provider, (void)level, (void)a, (void)b, (void)c, (void)d, (void)file, (void)line;
    (void)timestamp, (void)pid, (void)tid;
    fputs("vendor-nomix: ", stderr);
    /* This consumes args, so the caller must not read on from the same va_list afterwards. */
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    return TOVAL_S_OK;
}

VENDOR_API VELLOX_RESULT EvTraceCustomLog(uint32_t provider, uint32_t level, uint32_t a, const char* file,
                                          int32_t line, const char* text, int32_t length, void* b, void* c,
                                          uint8_t d, uint64_t timestamp, uint32_t pid, uint32_t tid) {
    (void)provider, (void)level, (void)a, (void)file, (void)line, (void)b, (void)c, (void)d;
    (void)timestamp, (void)pid, (void)tid;
    /* The text is counted, so at most length bytes are read and no terminator is needed within
       them: "hello world" with length 5 prints "hello". A negative precision would count as none
       and read on to a terminator, so it becomes 0 and leaves just the prefix. */
    fprintf(stderr, "vendor-nomix: %.*s\n", length < 0 ? 0 : (int)length, text);
    return TOVAL_S_OK;
}
