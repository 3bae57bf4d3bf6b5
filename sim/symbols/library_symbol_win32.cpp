// Run-time symbol lookup through the module loader.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "library_symbol.h"

namespace vellox::sim {

void* FindLibrarySymbol(const char* library, const char* symbol) {
    HMODULE module = GetModuleHandleA(library);
    if (module == nullptr) module = LoadLibraryA(library);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module, symbol));
}

}  // namespace vellox::sim
