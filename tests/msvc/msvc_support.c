/*
 * Gives a program linked without a C runtime its console output, process exit, byte comparison,
 * and plain byte loops for copying and filling. PrintNumber turns a value into text and passes it
 * to Print, which measures the string and writes it straight to standard output. Nothing is
 * buffered or shared, so no setup or flush is needed before Exit.
 */
#include "msvc_support.h"

/* kernel32, declared here: the caller has no Windows SDK headers. */
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long nStdHandle);
__declspec(dllimport) int __stdcall WriteFile(void* hFile, const void* lpBuffer, unsigned long nBytes,
                                              unsigned long* lpWritten, void* lpOverlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int uExitCode);

/* unsigned long has 32 bits in this ABI, so the cast gives 0xFFFFFFF5, the form GetStdHandle
   takes. */
#define STD_OUTPUT_HANDLE ((unsigned long)-11)

void Print(const char* text) {
    unsigned long length = 0;
    unsigned long written = 0;
    while (text[length] != '\0') ++length;
    /* WriteFile requires the written pointer when the overlapped pointer is null, though the count
       goes unused. */
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

void PrintNumber(unsigned long value) {
    char digits[24];
    int at = (int)sizeof digits - 1;
    digits[at] = '\0';
    /* Digits fill the buffer from the right: 407 stores 7, 0, then 4, and printing starts at the
       4. Testing after the body makes 0 print as "0". */
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0 && at > 0);
    Print(&digits[at]);
}

void Exit(unsigned int code) { ExitProcess(code); }

/* Returns 1 for equal bytes, unlike memcmp, and also for a size of 0. */
int Same(const void* a, const void* b, size_t size) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    size_t i;
    for (i = 0; i < size; ++i)
        if (x[i] != y[i]) return 0;
    return 1;
}

/* Called by compiler-generated code for record copies and zeroing. */
void* memset(void* destination, int value, size_t size);
void* memcpy(void* destination, const void* source, size_t size);

void* memset(void* destination, int value, size_t size) {
    unsigned char* d = (unsigned char*)destination;
    while (size-- != 0) *d++ = (unsigned char)value;
    return destination;
}

/* Copies upwards from the first byte, so the two ranges must not overlap. */
void* memcpy(void* destination, const void* source, size_t size) {
    unsigned char* d = (unsigned char*)destination;
    const unsigned char* s = (const unsigned char*)source;
    while (size-- != 0) *d++ = *s++;
    return destination;
}
