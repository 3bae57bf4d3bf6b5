// Whether the build runs under ThreadSanitizer, which sees only what the
// program's own atomics and fences order, and the lock annotations it
// understands. GCC and clang name the mode differently.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define VX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VX_THREAD_SANITIZER 1
#endif
#endif
#ifndef VX_THREAD_SANITIZER
#define VX_THREAD_SANITIZER 0
#endif
