// Run-time symbol lookup through the dynamic loader.
#include "library_symbol.h"

#include <dlfcn.h>

namespace vellox::sim {

void* FindLibrarySymbol(const char* library, const char* symbol) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) handle = dlopen(library, RTLD_NOW);
    if (handle == nullptr) return nullptr;
    return dlsym(handle, symbol);
}

}  // namespace vellox::sim
