# The Windows SDK .zip made by cpack from this build tree, and its callers:
# the archive's layout and Vellox.lib's imports; a MinGW program built with
# find_package(Vellox); a C and a C++ caller built for the MSVC ABI against
# its include/ and lib/Vellox.lib (clang, clang-cl /W4 /WX, lld-link, no C
# runtime), and a CMake project for the MSVC ABI whose find_package gives
# it Vellox.lib. Every program runs under Wine in the SDK's stand-ins folder.
# See CMakeLists.txt beside this for the variables.
cmake_minimum_required(VERSION 3.25)
include(${EXPORTS_LIST})
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_steps.cmake)
set(sdk ${WORK_DIR}/sdk)
set(stand_ins ${sdk}/${STAND_INS_DIR})

# The archive, unpacked.
config_option(config_args -C)
step("cpack" ${CMAKE_COMMAND} -E chdir ${BUILD_DIR} ${CPACK} -G ZIP ${config_args} -B ${WORK_DIR}/out)
set(zip ${WORK_DIR}/out/Vellox-${VERSION}-win64-sdk.zip)
if(NOT EXISTS ${zip})
  file(GLOB made ${WORK_DIR}/out/*)
  message(FATAL_ERROR "no ${zip}; cpack made: ${made}")
endif()
file(MAKE_DIRECTORY ${sdk})
step("unpack the SDK" ${CMAKE_COMMAND} -E chdir ${sdk} ${CMAKE_COMMAND} -E tar xf ${zip})

foreach(file bin/Vellox.dll lib/Vellox.lib lib/libVellox.dll.a include/vellox/vellox.h include/vellox/vellox_version.h
    lib/cmake/Vellox/VelloxConfig.cmake lib/cmake/Vellox/VelloxConfigVersion.cmake lib/cmake/Vellox/VelloxTargets.cmake
    lib/pkgconfig/vellox.pc
    ${STAND_INS_DIR}/Q52MUDLL.dll ${STAND_INS_DIR}/KetraApi.dll ${STAND_INS_DIR}/Nomix.dll
    ${STAND_INS_DIR}/wfdctl.exe ${STAND_INS_DIR}/Vellox.dll)
  if(NOT EXISTS ${sdk}/${file})
    message(FATAL_ERROR "not in the SDK: ${file}")
  endif()
endforeach()
foreach(file bin/Q52MUDLL.dll bin/KetraApi.dll bin/Nomix.dll bin/wfdctl.exe)
  if(EXISTS ${sdk}/${file})
    message(FATAL_ERROR "${file} is beside Vellox.dll, where it would shadow the vendor's")
  endif()
endforeach()

# Vellox.lib: an import of every export, under the name a caller's compiler
# gives it.
step("symbols of Vellox.lib" ${NM} ${sdk}/lib/Vellox.lib OUT symbols)
foreach(row IN LISTS VELLOX_EXPORTS)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 1 name)
  string(FIND "${symbols}" " __imp_${name}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Vellox.lib has no import of ${name}:\n${symbols}")
  endif()
endforeach()

# run(what exe): runs a program of the SDK's users in the stand-ins folder.
function(run what exe expected)
  get_filename_component(name ${exe} NAME)
  file(COPY ${exe} DESTINATION ${stand_ins})
  step("run ${what} under Wine" ${EMULATOR} ${stand_ins}/${name} OUT out)
  expect_match("${what}" "${expected}" "${out}")
endfunction()

# A MinGW program through find_package(Vellox): libVellox.dll.a.
step("configure a MinGW program with find_package" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/mingw -G ${GENERATOR}
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${CONFIG} -DVellox_DIR=${sdk}/lib/cmake/Vellox)
step("build the MinGW program" ${CMAKE_COMMAND} --build ${WORK_DIR}/mingw)
run("the MinGW program" ${WORK_DIR}/mingw/consumer.exe "installed Vellox ${VERSION} answers, 2 adapters")

# MSVC-ABI callers, by hand. "--" ends clang-cl's options: a path like
# /work/... would read as /w.
set(target --target=x86_64-pc-windows-msvc)
set(include -I${sdk}/include -I${SOURCE_DIR})
step("clang-cl /W4 /WX caller.c" ${CLANG_CL} ${target} /nologo /W4 /WX /GS- /Zl /c /Focaller_c.obj
  /I${sdk}/include /I${SOURCE_DIR} -- ${SOURCE_DIR}/caller.c)
step("clang-cl /W4 /WX caller.cpp" ${CLANG_CL} ${target} /nologo /W4 /WX /GS- /Zl /std:c++20 /c
  /Focaller_cpp_cl.obj /I${sdk}/include /I${SOURCE_DIR} /TP -- ${SOURCE_DIR}/caller.cpp)
step("clang++ caller.cpp" ${CLANGXX} ${target} -std=c++20 -Wall -Wextra -Wpedantic -Werror -fno-exceptions
  -fno-rtti -c -o caller_cpp.obj ${include} ${SOURCE_DIR}/caller.cpp)
step("clang msvc_support.c" ${CLANG} ${target} -O0 -fno-builtin -Wall -Wextra -Werror -c -o msvc_support.obj
  ${SOURCE_DIR}/msvc_support.c)
foreach(caller caller_c caller_cpp)
  step("lld-link ${caller}" ${LLD_LINK} /nologo /nodefaultlib /entry:CallerMain /subsystem:console
    /out:${WORK_DIR}/${caller}.exe ${caller}.obj msvc_support.obj ${sdk}/lib/Vellox.lib ${KERNEL32})
endforeach()
run("the MSVC C caller" ${WORK_DIR}/caller_c.exe "MSVC C caller: all checks passed")
run("the MSVC C++ caller" ${WORK_DIR}/caller_cpp.exe "MSVC C\\+\\+ caller: all checks passed")

# The C caller again, from a CMake project for the MSVC ABI: find_package
# gives it Vellox.lib. No Windows SDK here: the compiler check is skipped,
# there is no manifest tool (none is needed with /manifest:no) and no
# default library.
step("configure an MSVC-ABI project with find_package" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/msvc
  -G ${GENERATOR} -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_COMPILER=${CLANG_CL} -DCMAKE_C_COMPILER_TARGET=x86_64-pc-windows-msvc -DCMAKE_C_COMPILER_WORKS=ON
  -DCMAKE_LINKER=${LLD_LINK} -DCMAKE_MT=/bin/true -DCMAKE_C_STANDARD_LIBRARIES=
  -DVellox_DIR=${sdk}/lib/cmake/Vellox -DCALLER_DIR=${SOURCE_DIR} -DKERNEL32=${KERNEL32})
step("build the MSVC-ABI project" ${CMAKE_COMMAND} --build ${WORK_DIR}/msvc)
file(MAKE_DIRECTORY ${WORK_DIR}/from_cmake)
file(COPY ${WORK_DIR}/msvc/caller_c.exe DESTINATION ${WORK_DIR}/from_cmake)
file(RENAME ${WORK_DIR}/from_cmake/caller_c.exe ${WORK_DIR}/from_cmake/caller_c_cmake.exe)
run("the MSVC-ABI project's C caller" ${WORK_DIR}/from_cmake/caller_c_cmake.exe "MSVC C caller: all checks passed")
