# Installs the Windows build as the SDK, builds the C and the C++ caller for
# the MSVC ABI against its include/ and lib/Vellox.lib, and runs them under
# Wine in its stand-ins folder. See CMakeLists.txt beside this for the
# variables.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(sdk ${WORK_DIR}/sdk)

function(step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ok ${out}")
endfunction()

set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
step("install the SDK" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${sdk} ${config_args})

set(target --target=x86_64-pc-windows-msvc)
set(include -I${sdk}/include -I${SOURCE_DIR})
# The header and the C caller under clang-cl's strictest usual warnings; the
# C++ caller through clang-cl as well (compile only), then built with clang++.
# "--" ends clang-cl's options: a path like /work/... would read as /w.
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
    /out:${sdk}/${STAND_INS_DIR}/${caller}.exe ${caller}.obj msvc_support.obj ${sdk}/lib/Vellox.lib ${KERNEL32})
  step("run ${caller} under Wine" ${EMULATOR} ${sdk}/${STAND_INS_DIR}/${caller}.exe)
endforeach()
