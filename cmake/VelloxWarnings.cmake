# Warnings on for every target of ours; treated as errors only where the
# build asks for it (VELLOX_WERROR: every preset and the test command), so
# that a plain configure with a newer or older compiler still builds.
option(VELLOX_WERROR "Treat compiler warnings as errors" OFF)
add_library(vellox_warnings INTERFACE)
target_compile_options(vellox_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference -Wformat=2>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wpedantic>
  $<$<BOOL:${VELLOX_WERROR}>:-Werror>)
if(WIN32)
  # One self-contained set of DLLs: no runtime DLLs to carry into Wine. The
  # runtime archives are linked for what they are asked for: the whole of
  # libwinpthread.a would also bring its version resource into every DLL,
  # beside (and ahead of) Vellox.dll's own.
  add_link_options(-static)
endif()
