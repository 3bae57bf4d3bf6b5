# What a Windows developer gets from `cmake --install` of the Windows build,
# used as the README says, every program run under Wine: the layout; the
# installed wfdctl.exe, run from another folder, on the stand-ins beside it
# even with "vendor" libraries of this test's own on PATH; wfdctl.exe beside
# bin\Vellox.dll, on those or, without them, not started at all; a MinGW
# program built with pkg-config and one built with find_package, each run
# with the stand-ins beside it and Vellox.dll beside it or on PATH; the
# examples and a program that sets the trace sink, built against the
# install; the loader's refusal, naming the library, when a stand-in is
# missing; and a CMake project that copies its runtime DLLs beside it. Run as
# `cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DGENERATOR=...
# -DTOOLCHAIN=... -DCONFIG=... -DC_COMPILER=... -DCXX_COMPILER=...
# -DEXAMPLES_DIR=... -DTRACE_SINK_DIR=... -DWINDOWS_CONSUMER_DIR=...
# -DVENDOR_DIR=... -DVERSION=...
# -DSTAND_INS_DIR=... -DEMULATOR=... -P check_install_windows.cmake`.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_steps.cmake)
set(prefix ${WORK_DIR}/prefix)
set(stand_ins ${prefix}/${STAND_INS_DIR})
set(stand_in_dlls Q52MUDLL.dll KetraApi.dll Nomix.dll)

config_option(config_args --config)
step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

# The layout the README's component table gives for Windows.
foreach(file bin/Vellox.dll lib/libVellox.dll.a lib/Vellox.lib include/vellox/vellox.h
    lib/cmake/Vellox/VelloxConfig.cmake lib/pkgconfig/vellox.pc share/doc/Vellox/README.md
    ${STAND_INS_DIR}/wfdctl.exe ${STAND_INS_DIR}/Vellox.dll)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(dll IN LISTS stand_in_dlls)
  if(NOT EXISTS ${stand_ins}/${dll})
    message(FATAL_ERROR "not installed: ${STAND_INS_DIR}/${dll}")
  endif()
  if(EXISTS ${prefix}/bin/${dll})
    message(FATAL_ERROR "${dll} is installed beside Vellox.dll, where it would shadow the vendor's")
  endif()
endforeach()

# Z:\ is the root of the file system under Wine.
function(windows_path path out)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()
# The loader's messages are Wine's err:module channel.
set(loader_messages ${CMAKE_COMMAND} -E env VELLOX_WINEDEBUG=err+module)

# wfdctl.exe, run from elsewhere (WORK_DIR): the stand-ins beside it are
# found first, with or without --stand-ins, and the run says so.
set(wfdctl ${stand_ins}/wfdctl.exe)
step("wfdctl.exe --version" ${EMULATOR} ${wfdctl} --version OUT out)
expect_match("wfdctl.exe --version" "^wfdctl ${VERSION}\r?\noutside libraries: the stand-ins" "${out}")
step("wfdctl.exe adapters" ${EMULATOR} ${wfdctl} adapters OUT out)
expect_match("wfdctl.exe adapters" "Vellox Sim PAN" "${out}")
step("wfdctl.exe --stand-ins adapters" ${EMULATOR} ${wfdctl} --stand-ins adapters OUT out ERR err)
expect_match("wfdctl.exe --stand-ins adapters" "Vellox Sim PAN" "${out}")
windows_path(${stand_ins} shown)
string(REPLACE "\\" "\\\\" shown_regex "${shown}")
expect_match("wfdctl.exe says which stand-ins" "wfdctl: using the stand-ins in ${shown_regex}\r?\n" "${err}")

# The "vendor's" libraries in a folder of their own on PATH, as a maker's
# installer would put them: the stand-ins beside the installed wfdctl.exe
# still come first.
windows_path(${VENDOR_DIR} vendor_path)
set(with_vendor ${CMAKE_COMMAND} -E env "WINEPATH=${vendor_path}")
step("wfdctl.exe --version, vendor's on PATH" ${with_vendor} ${EMULATOR} ${wfdctl} --version OUT out)
expect_match("wfdctl.exe --version, vendor's on PATH" "outside libraries: the stand-ins" "${out}")

# wfdctl.exe copied beside bin\Vellox.dll runs on the vendor's libraries,
# and --stand-ins there says that none are beside it; where the vendor's are
# not installed, Windows does not start it.
set(vendor_run ${WORK_DIR}/vendor_run)
file(MAKE_DIRECTORY ${vendor_run})
file(COPY ${wfdctl} ${prefix}/bin/Vellox.dll DESTINATION ${vendor_run})
step("wfdctl.exe beside bin's Vellox.dll --version" ${with_vendor} ${EMULATOR} ${vendor_run}/wfdctl.exe --version
  OUT out)
expect_match("wfdctl.exe beside bin's Vellox.dll --version" "^wfdctl ${VERSION}\r?\noutside libraries: the vendor's"
  "${out}")
step("wfdctl.exe beside bin's Vellox.dll --trace adapters" EXPECT_FAIL ERR err
  ${with_vendor} ${EMULATOR} ${vendor_run}/wfdctl.exe --trace adapters)
expect_match("the vendor's tracing library" "vendor-nomix: " "${err}")
step("wfdctl.exe beside bin's Vellox.dll --stand-ins" EXPECT_FAIL ERR err
  ${with_vendor} ${EMULATOR} ${vendor_run}/wfdctl.exe --stand-ins --version)
expect_match("--stand-ins without stand-ins" "the stand-ins are not beside wfdctl\\.exe" "${err}")
step("wfdctl.exe beside bin's Vellox.dll, no vendor libraries" EXPECT_FAIL ERR err
  ${loader_messages} ${EMULATOR} ${vendor_run}/wfdctl.exe --version)
expect_match("the loader names the missing library" "Q52MUDLL\\.dll[^\n]* not found" "${err}")

# pkg-config, with the MinGW compiler, as a user's build would.
step("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig
  pkg-config --cflags --libs vellox OUT flags)
string(STRIP "${flags}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
set(beside ${WORK_DIR}/beside)
file(MAKE_DIRECTORY ${beside})
step("build with pkg-config" ${C_COMPILER} ${CONSUMER_DIR}/main.c ${flags} -o ${beside}/pkg_config_consumer.exe)

# Run with Vellox.dll and the three stand-ins copied beside it.
foreach(dll IN LISTS stand_in_dlls)
  file(COPY ${stand_ins}/${dll} DESTINATION ${beside})
endforeach()
step("the pkg-config program without Vellox.dll" EXPECT_FAIL ERR err
  ${loader_messages} ${EMULATOR} ${beside}/pkg_config_consumer.exe)
expect_match("the loader names Vellox.dll" "Vellox\\.dll[^\n]* not found" "${err}")
file(COPY ${prefix}/bin/Vellox.dll DESTINATION ${beside})
step("run the pkg-config program" ${EMULATOR} ${beside}/pkg_config_consumer.exe OUT out)
expect_match("the pkg-config program" "installed Vellox ${VERSION} answers, 2 adapters" "${out}")

# The examples, built the same way against the install alone; the C++ one
# linked -static, so that it needs no MinGW runtime DLL.
step("build examples/discover.c with pkg-config" ${C_COMPILER} -std=c99 -Wall -Wextra -pedantic -Werror
  ${EXAMPLES_DIR}/discover.c ${flags} -o ${beside}/discover_c.exe)
step("build examples/discover.cpp with pkg-config" ${CXX_COMPILER} -std=c++17 -Wall -Wextra -pedantic -Werror
  ${EXAMPLES_DIR}/discover.cpp ${flags} -static -o ${beside}/discover_cpp.exe)
foreach(example discover_c discover_cpp)
  step("run ${example}.exe" ${EMULATOR} ${beside}/${example}.exe OUT out)
  expect_match("${example}.exe" "4 device\\(s\\)" "${out}")
endforeach()
# A program of one's own that drives a stand-in: no import library comes
# with the stand-ins, and MinGW's linker takes the DLL itself.
step("build a program that sets the trace sink" ${C_COMPILER} -std=c99 -Wall -Wextra -pedantic -Werror
  ${TRACE_SINK_DIR}/main.c ${flags} ${stand_ins}/Nomix.dll -o ${beside}/trace_sink.exe)
step("run the program that sets the trace sink" ${EMULATOR} ${beside}/trace_sink.exe OUT out)
expect_match("the program that sets the trace sink" "captured the library's trace" "${out}")

# The world that VELLOX_SIM_SCENARIO names reaches a program of one's own.
file(WRITE ${WORK_DIR}/no_peers.json "{\"peers\": []}\n")
step("discover_c.exe in a world without peers" EXPECT_FAIL OUT out
  ${CMAKE_COMMAND} -E env VELLOX_SIM_SCENARIO=no_peers.json ${EMULATOR} ${beside}/discover_c.exe)
expect_match("discover_c.exe in a world without peers" "^0 device\\(s\\)" "${out}")

# find_package: a cross build's toolchain confines package searches to its
# root, so the package's folder is named itself.
step("configure a MinGW program with find_package" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer
  -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${CONFIG}
  -DVellox_DIR=${prefix}/lib/cmake/Vellox)
step("build the find_package program" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
# Run with the three stand-ins beside it and bin\ on PATH for Vellox.dll.
set(on_path ${WORK_DIR}/on_path)
file(MAKE_DIRECTORY ${on_path})
file(COPY ${WORK_DIR}/consumer/consumer.exe DESTINATION ${on_path})
foreach(dll IN LISTS stand_in_dlls)
  file(COPY ${stand_ins}/${dll} DESTINATION ${on_path})
endforeach()
windows_path(${prefix}/bin bin_path)
step("run the find_package program, bin on PATH" ${CMAKE_COMMAND} -E env "WINEPATH=${bin_path}"
  ${EMULATOR} ${on_path}/consumer.exe OUT out)
expect_match("the find_package program" "installed Vellox ${VERSION} answers, 2 adapters" "${out}")

# A stand-in missing: each in turn, the loader refuses the program and
# names the library.
foreach(missing IN LISTS stand_in_dlls)
  file(RENAME ${on_path}/${missing} ${WORK_DIR}/${missing}.aside)
  step("run without ${missing}" EXPECT_FAIL ERR err ${CMAKE_COMMAND} -E env "WINEPATH=${bin_path}" VELLOX_WINEDEBUG=err+module
    ${EMULATOR} ${on_path}/consumer.exe)
  expect_match("the loader names ${missing}" "${missing}[^\n]* not found" "${err}")
  file(RENAME ${WORK_DIR}/${missing}.aside ${on_path}/${missing})
endforeach()

# A CMake project that copies its runtime DLLs beside it after the build
# (TARGET_RUNTIME_DLLS): the package's imported target names bin\Vellox.dll,
# so the program runs from its build folder, here on the stand-ins on PATH.
step("configure a project that copies its runtime DLLs" ${CMAKE_COMMAND} -S ${WINDOWS_CONSUMER_DIR}
  -B ${WORK_DIR}/runtime_dlls -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${CONFIG}
  -DVellox_DIR=${prefix}/lib/cmake/Vellox -DCONSUMER_DIR=${CONSUMER_DIR})
step("build the project that copies its runtime DLLs" ${CMAKE_COMMAND} --build ${WORK_DIR}/runtime_dlls)
if(NOT EXISTS ${WORK_DIR}/runtime_dlls/Vellox.dll)
  message(FATAL_ERROR "the build did not copy Vellox.dll beside consumer.exe")
endif()
windows_path(${stand_ins} stand_ins_path)
step("run it from its build folder, the stand-ins on PATH" ${CMAKE_COMMAND} -E env "WINEPATH=${stand_ins_path}"
  ${EMULATOR} ${WORK_DIR}/runtime_dlls/consumer.exe OUT out)
expect_match("the program run from its build folder" "installed Vellox ${VERSION} answers, 2 adapters" "${out}")
