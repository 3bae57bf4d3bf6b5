/* What an MSVC-ABI caller without a C runtime needs: console output and the
 * process exit through kernel32, and the memory functions that the compiler
 * may call for a copy or a zeroed record. */
#ifndef VELLOX_TEST_MSVC_SUPPORT_H
#define VELLOX_TEST_MSVC_SUPPORT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void Print(const char* text);
void PrintNumber(unsigned long value);
__declspec(noreturn) void Exit(unsigned int code);
int Same(const void* a, const void* b, size_t size);

#ifdef __cplusplus
}
#endif

#endif
