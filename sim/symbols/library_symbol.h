// Symbols of a shared library found at run time: how the stand-ins and the
// scenario library reach the stand-ins' control interfaces without a link
// to them. One implementation per operating system, chosen by the build.
#pragma once

namespace vellox::sim {

// Null when the library or the symbol is absent. A library loaded by this
// lookup is never unloaded. A null `library` names the program itself.
void* FindLibrarySymbol(const char* library, const char* symbol);

}  // namespace vellox::sim
