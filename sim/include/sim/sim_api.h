/*
 * The export mark of the three stand-in libraries (Nomix, KetraApi,
 * Q52MUDLL). On ELF systems, where the project builds with hidden
 * visibility, it makes a function visible; on Windows each stand-in's
 * module-definition file is the list of its exports, so the mark is empty.
 */
#ifndef SIM_SIM_API_H
#define SIM_SIM_API_H

#if defined(__GNUC__) && defined(__ELF__)
#  define SIM_API __attribute__((visibility("default")))
#else
#  define SIM_API
#endif

#if defined(__cplusplus)
#  define SIM_EXTERN_C_BEGIN extern "C" {
#  define SIM_EXTERN_C_END }
#else
#  define SIM_EXTERN_C_BEGIN
#  define SIM_EXTERN_C_END
#endif

#endif /* SIM_SIM_API_H */
