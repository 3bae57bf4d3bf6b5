// Lock rules that clang checks (-Wthread-safety): which lock guards which
// data, and which functions need a lock held. For every other compiler the
// marks are empty. The preset linux-thread-safety builds with the check as
// an error.
#pragma once

#if defined(__clang__)
#define VX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VX_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define VX_CAPABILITY(name) VX_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock for their lifetime.
#define VX_SCOPED_CAPABILITY VX_THREAD_ANNOTATION(scoped_lockable)
// Data read or written only with the lock held.
#define VX_GUARDED_BY(lock) VX_THREAD_ANNOTATION(guarded_by(lock))
// A function that is called with the lock held, and returns with it held.
#define VX_REQUIRES(...) VX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes, or gives back, the lock.
#define VX_ACQUIRE(...) VX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VX_RELEASE(...) VX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that must not be called with the lock held.
#define VX_EXCLUDES(...) VX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that returns the lock named.
#define VX_RETURN_CAPABILITY(lock) VX_THREAD_ANNOTATION(lock_returned(lock))
// A function whose locking the analysis cannot follow; says why at its use.
#define VX_NO_THREAD_SAFETY_ANALYSIS VX_THREAD_ANNOTATION(no_thread_safety_analysis)
