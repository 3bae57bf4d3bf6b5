# Installs the build tree into a fresh prefix and checks what a real system
# would take: the layout (the stand-ins in a folder of their own, nothing in
# the library pointing at them), a C program built with pkg-config and the
# consumer project built with find_package(Vellox), both run against the
# stand-ins, and the installed wfdctl: against the "vendor's" libraries by
# default, against the stand-ins with --stand-ins, saying which. Run as
# `cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DVENDOR_DIR=...
# -DGENERATOR=... -DCONFIG=... -DC_COMPILER=... -DCXX_COMPILER=... -DLIBDIR=... -DSTAND_INS_DIR=...
# -DREADELF=... -DVERSION=... -P check_install.cmake`.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_steps.cmake)
set(prefix ${WORK_DIR}/prefix)
set(stand_ins ${prefix}/${STAND_INS_DIR})

config_option(config_args --config)
step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

# The layout.
foreach(file
    include/vellox/vellox.h include/vellox/vellox_version.h
    ${LIBDIR}/libvellox.so ${LIBDIR}/libvellox.so.1 ${LIBDIR}/libvellox.so.${VERSION}
    ${LIBDIR}/cmake/Vellox/VelloxConfig.cmake ${LIBDIR}/cmake/Vellox/VelloxConfigVersion.cmake
    ${LIBDIR}/pkgconfig/vellox.pc bin/wfdctl share/doc/Vellox/README.md
    ${STAND_INS_DIR}/libq52mudll.so ${STAND_INS_DIR}/libketraapi.so ${STAND_INS_DIR}/libnomix.so)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(library q52mudll ketraapi nomix)
  if(EXISTS ${prefix}/${LIBDIR}/lib${library}.so)
    message(FATAL_ERROR "the ${library} stand-in is installed beside the library, where it would shadow the vendor's")
  endif()
endforeach()
step("read the library's dynamic section" ${READELF} -d -W ${prefix}/${LIBDIR}/libvellox.so.1 OUT dynamic)
if(dynamic MATCHES "\\((RUNPATH|RPATH)\\)")
  message(FATAL_ERROR "the installed library has a search path of its own:\n${dynamic}")
endif()
expect_match("soname" "\\(SONAME\\)[^\n]*\\[libvellox\\.so\\.1\\]" "${dynamic}")

# The installed README's links to the other documents lead to them.
file(READ ${prefix}/share/doc/Vellox/README.md readme)
# (The links' "](" left out: a bracket in a list item stops CMake splitting it.)
string(REGEX MATCHALL "\\(docs/[A-Za-z0-9_.-]+\\)" links "${readme}")
if(NOT links)
  message(FATAL_ERROR "the installed README links no document of docs/")
endif()
foreach(link IN LISTS links)
  string(REGEX REPLACE "^\\((.*)\\)$" "\\1" page "${link}")
  if(NOT EXISTS ${prefix}/share/doc/Vellox/${page})
    message(FATAL_ERROR "the installed README links ${page}, which is not installed beside it")
  endif()
endforeach()

# Every installed header, each alone, compiles as C99 and as C++ with only
# the prefix's include directory, as pkg-config and find_package give it.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/vellox/*.h)
list(LENGTH headers header_count)
if(header_count LESS 3)
  message(FATAL_ERROR "installed headers: only ${headers}")
endif()
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} unit)
  file(WRITE ${WORK_DIR}/${unit}.c "#include <${header}>\nint main(void) { return 0; }\n")
  file(COPY_FILE ${WORK_DIR}/${unit}.c ${WORK_DIR}/${unit}.cpp)
  step("compile ${header} as C99" ${C_COMPILER} -std=c99 -pedantic-errors -I${prefix}/include -c ${unit}.c -o ${unit}.c.o)
  step("compile ${header} as C++" ${CXX_COMPILER} -std=c++17 -pedantic-errors -I${prefix}/include -c ${unit}.cpp
    -o ${unit}.cpp.o)
endforeach()

# Linking and running need the outside libraries: here, the stand-ins.
set(with_stand_ins ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${stand_ins})

# pkg-config.
step("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig
  pkg-config --cflags --libs vellox OUT flags)
string(STRIP "${flags}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
step("pkg-config --modversion" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig
  pkg-config --modversion vellox OUT modversion)
expect_match("pkg-config version" "^${VERSION}" "${modversion}")
step("build with pkg-config" ${with_stand_ins} ${C_COMPILER} ${CONSUMER_DIR}/main.c ${flags}
  -o ${WORK_DIR}/pkg_config_consumer)
# pkg-config gives no run-time search path: a prefix off the system's
# library path is named at run time, as its users would.
step("run the pkg-config consumer" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}:${stand_ins}
  ${WORK_DIR}/pkg_config_consumer)

# find_package.
step("configure the consumer" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER})
step("build the consumer" ${with_stand_ins} ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
step("run the consumer" ${with_stand_ins} ${WORK_DIR}/consumer/consumer)

# wfdctl, with the "vendor's" libraries where the system would find them.
set(wfdctl ${prefix}/bin/wfdctl)
set(with_vendor ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${VENDOR_DIR})
step("wfdctl --version (vendor)" ${with_vendor} ${wfdctl} --version OUT out)
expect_match("wfdctl --version (vendor)" "^wfdctl ${VERSION}\noutside libraries: the vendor's" "${out}")
step("wfdctl --trace adapters (vendor)" EXPECT_FAIL ERR err ${with_vendor} ${wfdctl} --trace adapters)
expect_match("the vendor's tracing library" "vendor-nomix: " "${err}")
step("wfdctl --stand-ins --version" ${with_vendor} ${wfdctl} --stand-ins --version OUT out)
expect_match("wfdctl --stand-ins --version" "outside libraries: the stand-ins" "${out}")
step("wfdctl --stand-ins adapters" ${with_vendor} ${wfdctl} --stand-ins --trace adapters OUT out ERR err)
expect_match("wfdctl --stand-ins adapters" "Vellox Sim PAN" "${out}")
expect_match("wfdctl says it uses the stand-ins" "wfdctl: using the stand-ins in [^\n]*stand-ins" "${err}")
if(err MATCHES "vendor-nomix")
  message(FATAL_ERROR "wfdctl --stand-ins still reached the vendor's tracing library:\n${err}")
endif()
