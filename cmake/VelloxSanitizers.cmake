# Host sanitizer builds: the whole tree (library, stand-ins, tests) is built
# with the same instrumentation.
if(VELLOX_SANITIZE)
  add_compile_options(-fsanitize=${VELLOX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -g)
  add_link_options(-fsanitize=${VELLOX_SANITIZE})
  # Clang links the sanitizer runtimes into executables only: a shared
  # library leaves the runtime's symbols to the program that loads it, which
  # -Wl,--no-undefined would refuse. Placed last on every link line, this
  # lets them.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -Wl,-z,undefs")
    string(APPEND CMAKE_C_STANDARD_LIBRARIES " -Wl,-z,undefs")
  endif()
endif()
