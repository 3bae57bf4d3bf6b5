// The outside libraries' entry points, taken over by the allocation-count
// program: each one marks the calling thread as inside an outside library
// for the length of the call (so that the stand-ins' own allocations are
// told apart from Vellox's) and hands the call to the stand-in itself,
// found after this program in the symbol search order. The program exports
// them, so that libvellox.so binds to them.
#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>

#include <vellox/vellox.h>

#include "heap_counter.h"

#pragma GCC visibility push(default)
#include "outside/ketraapi.h"
#include "outside/nomix.h"
#include "outside/q52mudll.h"
#pragma GCC visibility pop

namespace {

// The stand-in's definition of `Function`, looked up once.
template <typename Function>
Function* Next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    return reinterpret_cast<Function*>(symbol);
}

#define VX_NEXT(name) static auto* const next = Next<decltype(name)>(#name)

}  // namespace

using vellox::bench::OutsideCall;

extern "C" {

VELLOX_RESULT WifiGetAdapterList(OVARN_ADAPTER_LIST_REQUEST* request, void** list) {
    VX_NEXT(WifiGetAdapterList);
    const OutsideCall outside;
    return next(request, list);
}

VELLOX_RESULT WifiFreeAdapterList(void* list) {
    VX_NEXT(WifiFreeAdapterList);
    const OutsideCall outside;
    return next(list);
}

VELLOX_RESULT RegisterOvarnCallback(OVARN_CALLBACK* callback) {
    VX_NEXT(RegisterOvarnCallback);
    const OutsideCall outside;
    return next(callback);
}

VELLOX_RESULT DeregisterOvarnCallback(void* callback) {
    VX_NEXT(DeregisterOvarnCallback);
    const OutsideCall outside;
    return next(callback);
}

VELLOX_RESULT WifiUninitialize(void) {
    VX_NEXT(WifiUninitialize);
    const OutsideCall outside;
    return next();
}

VELLOX_RESULT RegisterEvTrace(std::uint32_t* provider, void* registration) {
    VX_NEXT(RegisterEvTrace);
    const OutsideCall outside;
    return next(provider, registration);
}

VELLOX_RESULT UnRegisterEvTrace(std::uint32_t provider) {
    VX_NEXT(UnRegisterEvTrace);
    const OutsideCall outside;
    return next(provider);
}

VELLOX_RESULT EvTraceFormatArgs(std::uint32_t provider, std::uint32_t level, std::uint32_t reserved1,
                                std::uint32_t reserved2, void* reservedPointer, std::uint8_t reservedFlag,
                                const char* format, va_list args, const char* file, std::int32_t line,
                                std::uint64_t timestamp, std::uint32_t pid, std::uint32_t tid) {
    VX_NEXT(EvTraceFormatArgs);
    const OutsideCall outside;
    return next(provider, level, reserved1, reserved2, reservedPointer, reservedFlag, format, args, file, line,
                timestamp, pid, tid);
}

VELLOX_RESULT EvTraceCustomLog(std::uint32_t provider, std::uint32_t level, std::uint32_t reserved1,
                               const char* file, std::int32_t line, const char* text, std::int32_t length,
                               void* reservedPointer1, void* reservedPointer2, std::uint8_t reservedFlag,
                               std::uint64_t timestamp, std::uint32_t pid, std::uint32_t tid) {
    VX_NEXT(EvTraceCustomLog);
    const OutsideCall outside;
    return next(provider, level, reserved1, file, line, text, length, reservedPointer1, reservedPointer2,
                reservedFlag, timestamp, pid, tid);
}

std::int32_t Q52DriverExtension(const std::uint8_t* mac, std::uint32_t command, void* window, std::uint32_t arg4,
                                std::uint32_t arg5, void* request, std::uint32_t requestSize, void* response,
                                std::uint32_t responseSize, std::uint32_t* bytesReturned, std::uint32_t* status) {
    VX_NEXT(Q52DriverExtension);
    const OutsideCall outside;
    return next(mac, command, window, arg4, arg5, request, requestSize, response, responseSize, bytesReturned,
                status);
}

}  // extern "C"
