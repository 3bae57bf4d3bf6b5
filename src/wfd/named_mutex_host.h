// CNamedMutexHost: the scoped holder of a machine-wide named mutex that makes
// one whole list fetch exclusive across all processes of the machine.
#pragma once

#include "platform/platform.h"

namespace vellox::wfd {

// Constructed with the mutex's name ("Global\NAME"), it creates or opens the
// mutex and waits for it without a time-out; a mutex left behind by a holder
// that died counts as acquired. When no mutex can be had, nothing is waited
// for and nothing is reported: the fetch goes on unguarded. Destruction
// releases what was obtained. The process opens each mutex once and keeps
// it open; the holder lives only as a local object of one fetch. The first
// fetch of a list may throw std::bad_alloc from here. The platform's
// machine-wide mutex is all of that already.
using CNamedMutexHost = platform::MachineMutex;

}  // namespace vellox::wfd
