# Linkage of libvellox.so: run as `cmake -DLIBRARY=... -DSTAND_INS=a;b;c
# -DSONAME=... -DREADELF=... -DNM=... -P check_linux_linkage.cmake`. Fails
# when the library's soname is not SONAME, when it needs other sonames than
# the stand-ins' unversioned ones, reaches an outside function other than
# through the dynamic symbol table, or exports anything of its own besides
# the export table.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/exports.cmake)

set(failures "")
macro(fail message)
  string(APPEND failures "  ${message}\n")
endmacro()

function(run_tool out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Dynamic section entries of one kind: NEEDED or SONAME.
function(dynamic_entries file kind out)
  run_tool(text ${READELF} -d -W ${file})
  string(REGEX MATCHALL "\\(${kind}\\)[^\n]*\\[[^]\n]*\\]" lines "${text}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\\[([^]]*)\\]" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# SONAME: the major version, so that an incompatible release can sit beside
# this one.
dynamic_entries(${LIBRARY} SONAME own_soname)
if(NOT own_soname STREQUAL SONAME)
  fail("libvellox.so has the soname '${own_soname}', not '${SONAME}'")
endif()

# NEEDED: each stand-in by its unversioned soname, which each stand-in has.
dynamic_entries(${LIBRARY} NEEDED needed)
foreach(stand_in IN LISTS STAND_INS)
  get_filename_component(soname ${stand_in} NAME)
  if(NOT soname IN_LIST needed)
    fail("libvellox.so has no DT_NEEDED ${soname} (it has: ${needed})")
  endif()
  dynamic_entries(${stand_in} SONAME own)
  if(NOT own STREQUAL soname)
    fail("${soname} has the soname '${own}', not '${soname}'")
  endif()
endforeach()
foreach(name IN LISTS needed)
  if(name MATCHES "q52mudll|ketraapi|nomix" AND NOT name MATCHES "^lib(q52mudll|ketraapi|nomix)\\.so$")
    fail("libvellox.so needs a versioned or renamed stand-in: ${name}")
  endif()
endforeach()

# Every outside function is an undefined dynamic symbol, bound at load time.
run_tool(undefined ${NM} -D --undefined-only ${LIBRARY})
set(outside ${VELLOX_Q52MUDLL_IMPORTS} ${VELLOX_NOMIX_IMPORTS})
foreach(row IN LISTS VELLOX_KETRAAPI_IMPORTS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 1 name)
  list(APPEND outside ${name})
endforeach()
foreach(name IN LISTS outside)
  if(NOT undefined MATCHES "U ${name}\n")
    fail("${name} is not called through the dynamic symbol table")
  endif()
endforeach()

# Exports: exactly the export table. Symbols of the standard library that
# the compiler instantiates with default visibility, and the linker's own
# markers, are not ours.
set(expected "")
foreach(row IN LISTS VELLOX_EXPORTS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 2 name)
  list(APPEND expected ${name})
endforeach()
run_tool(defined ${NM} -D --defined-only ${LIBRARY})
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" lines "${defined}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
  if(name MATCHES "^(_init|_fini|_edata|_end|__bss_start)$"
     OR name MATCHES "^_Z(GV|T[ISVH]|Th|Z)*(N|NK)?(St|9__gnu_cxx)")
    continue()
  endif()
  list(APPEND exported ${name})
endforeach()
foreach(name IN LISTS expected)
  if(NOT name IN_LIST exported)
    fail("missing export: ${name}")
  endif()
endforeach()
foreach(name IN LISTS exported)
  if(NOT name IN_LIST expected)
    fail("exported but not in the export table: ${name}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "Linux linkage contract broken:\n${failures}")
endif()
list(LENGTH exported count)
message(STATUS "libvellox.so: ${count} exports, needs ${needed}")
