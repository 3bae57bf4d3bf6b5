# The header-only libraries that the tools, the simulated world's scenario
# reader and their tests use: CLI11, nlohmann-json and fmt (header-only
# mode), as three interface targets vellox_cli11, vellox_json, vellox_fmt.
#
# Host build: the Debian packages' CMake configurations. Windows cross build:
# the same Debian headers, reached through a folder in the build tree that
# holds only those three header trees, so that the cross compiler never sees
# the rest of the host's /usr/include (whose C library headers are not its
# own).
include_guard(GLOBAL)

if(NOT CMAKE_CROSSCOMPILING)
  find_package(CLI11 CONFIG REQUIRED GLOBAL)
  find_package(nlohmann_json CONFIG REQUIRED GLOBAL)
  find_package(fmt CONFIG REQUIRED GLOBAL)
  add_library(vellox_cli11 INTERFACE)
  target_link_libraries(vellox_cli11 INTERFACE CLI11::CLI11)
  add_library(vellox_json INTERFACE)
  target_link_libraries(vellox_json INTERFACE nlohmann_json::nlohmann_json)
  add_library(vellox_fmt INTERFACE)
  target_link_libraries(vellox_fmt INTERFACE fmt::fmt-header-only)
else()
  set(VELLOX_HOST_HEADERS /usr/include CACHE PATH "Where the host's CLI, nlohmann and fmt header trees are")
  set(_stage ${PROJECT_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${_stage})
  foreach(_tree CLI nlohmann fmt)
    if(NOT EXISTS ${VELLOX_HOST_HEADERS}/${_tree})
      message(FATAL_ERROR "${VELLOX_HOST_HEADERS}/${_tree} not found (Debian: apt-get install libcli11-dev nlohmann-json3-dev libfmt-dev)")
    endif()
    file(CREATE_LINK ${VELLOX_HOST_HEADERS}/${_tree} ${_stage}/${_tree} SYMBOLIC)
  endforeach()
  add_library(vellox_cli11 INTERFACE)
  target_include_directories(vellox_cli11 SYSTEM INTERFACE ${_stage})
  add_library(vellox_json INTERFACE)
  target_include_directories(vellox_json SYSTEM INTERFACE ${_stage})
  add_library(vellox_fmt INTERFACE)
  target_include_directories(vellox_fmt SYSTEM INTERFACE ${_stage})
  target_compile_definitions(vellox_fmt INTERFACE FMT_HEADER_ONLY=1)
endif()
