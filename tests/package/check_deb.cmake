# Makes the Debian packages from a build tree with cpack, checks what each
# one says and holds, unpacks them with dpkg-deb -x into a scratch root and
# builds and runs programs against it. See CMakeLists.txt beside this for
# the variables.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_steps.cmake)
set(root ${WORK_DIR}/root)
set(usr ${root}/usr)

config_option(config_args -C)
step("cpack" ${CMAKE_COMMAND} -E chdir ${BUILD_DIR} ${CPACK} -G DEB ${config_args} -B ${WORK_DIR}/out)

# One package per component, named as Debian names a library's packages.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(runtime libvellox${MAJOR})
set(packages ${runtime} libvellox-dev vellox-stand-ins)
foreach(package IN LISTS packages)
  set(file ${WORK_DIR}/out/${package}_${VERSION}-1_${arch}.deb)
  if(NOT EXISTS ${file})
    file(GLOB made ${WORK_DIR}/out/*.deb)
    message(FATAL_ERROR "no ${file}; cpack made: ${made}")
  endif()
  set(deb_${package} ${file})
  step("fields of ${package}" ${DPKG_DEB} --field ${file} OUT fields_${package})
  step("contents of ${package}" ${DPKG_DEB} --contents ${file} OUT contents_${package})
  set(fields "\n${fields_${package}}")
  set(fields_${package} "${fields}")
  expect_match("${package}: Package" "\nPackage: ${package}\n" "${fields}")
  expect_match("${package}: Version" "\nVersion: ${VERSION}-1\n" "${fields}")
  expect_match("${package}: Architecture" "\nArchitecture: ${arch}\n" "${fields}")
  expect_match("${package}: Maintainer" "\nMaintainer: [^\n]+ <[^\n]+@[^\n]+>\n" "${fields}")
  expect_match("${package}: Section" "\nSection: [a-z]+\n" "${fields}")
  expect_match("${package}: Priority" "\nPriority: optional\n" "${fields}")
  expect_match("${package}: Installed-Size" "\nInstalled-Size: [0-9]+\n" "${fields}")
  # A synopsis line, then an extended description indented by one space.
  expect_match("${package}: Description" "\nDescription: [^\n]+\n [^ \n][^\n]+" "${fields}")
  expect_no_match("${package}: Description" "\n  " "${fields}")
endforeach()

# Dependencies: the development files and the stand-ins need this very
# runtime; the runtime names the C and C++ runtime it was built against.
expect_match("${runtime}: Depends" "\nDepends: [^\n]*libc6 \\(>= [0-9.]+\\)[^\n]*libstdc\\+\\+6" "${fields_${runtime}}")
expect_match("libvellox-dev: Depends" "\nDepends: [^\n]*${runtime} \\(= ${VERSION}-1\\)" "${fields_libvellox-dev}")
expect_match("vellox-stand-ins: Depends" "\nDepends: [^\n]*${runtime} \\(= ${VERSION}-1\\)" "${fields_vellox-stand-ins}")
expect_match("vellox-stand-ins: Suggests" "\nSuggests: [^\n]*libvellox-dev \\(= ${VERSION}-1\\)" "${fields_vellox-stand-ins}")
# The runtime is the shared library package: its shlibs file, and ldconfig
# when it is installed and removed.
step("control of ${runtime}" ${DPKG_DEB} --control ${deb_${runtime}} ${WORK_DIR}/control)
file(READ ${WORK_DIR}/control/shlibs shlibs)
expect_match("${runtime}: shlibs" "^libvellox ${MAJOR} ${runtime} \\(= ${VERSION}-1\\)" "${shlibs}")
foreach(script postinst postrm)
  file(READ ${WORK_DIR}/control/${script} text)
  expect_match("${runtime}: ${script}" "ldconfig" "${text}")
endforeach()

# Contents: the library in the runtime, the link and the files to build
# with in -dev, the stand-ins in their own directory and wfdctl; no stand-in
# beside the library.
set(lib ./usr/${LIBDIR})
expect_match("${runtime}: library" "${lib}/libvellox\\.so\\.${VERSION}\n" "${contents_${runtime}}")
expect_match("${runtime}: soname link" "${lib}/libvellox\\.so\\.${MAJOR} -> " "${contents_${runtime}}")
expect_no_match("${runtime}: development link" "${lib}/libvellox\\.so -> " "${contents_${runtime}}")
expect_no_match("${runtime}: no stand-ins" "q52mudll|ketraapi|nomix" "${contents_${runtime}}")
foreach(file "${lib}/libvellox\\.so -> " "/usr/include/vellox/vellox\\.h" "/usr/include/vellox/vellox_version\\.h"
    "${lib}/pkgconfig/vellox\\.pc" "${lib}/cmake/Vellox/VelloxConfig\\.cmake" "${lib}/cmake/Vellox/VelloxConfigVersion\\.cmake"
    "${lib}/cmake/Vellox/VelloxTargets\\.cmake" "/usr/share/doc/Vellox/README\\.md")
  expect_match("libvellox-dev: ${file}" "${file}" "${contents_libvellox-dev}")
endforeach()
expect_no_match("libvellox-dev: no stand-ins" "libq52mudll|libketraapi|libnomix" "${contents_libvellox-dev}")
foreach(library q52mudll ketraapi nomix)
  expect_match("vellox-stand-ins: ${library}" "\\./usr/${STAND_INS_DIR}/lib${library}\\.so\n" "${contents_vellox-stand-ins}")
endforeach()
expect_match("vellox-stand-ins: wfdctl" "\\./usr/bin/wfdctl\n" "${contents_vellox-stand-ins}")
expect_match("vellox-stand-ins: the wfdctl program" "\\./usr/${LIBDIR}/vellox/wfdctl\n" "${contents_vellox-stand-ins}")
expect_no_match("vellox-stand-ins: nothing beside the library" "${lib}/lib(q52mudll|ketraapi|nomix)" "${contents_vellox-stand-ins}")

# The set unpacked in a scratch root, as dpkg would place it.
foreach(package IN LISTS packages)
  step("dpkg-deb -x ${package}" ${DPKG_DEB} -x ${deb_${package}} ${root})
endforeach()
set(stand_ins ${usr}/${STAND_INS_DIR})
set(run_env ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${usr}/${LIBDIR}:${stand_ins})

step("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${usr}/${LIBDIR}/pkgconfig PKG_CONFIG_LIBDIR=
  ${PKG_CONFIG} --cflags --libs vellox OUT flags)
string(STRIP "${flags}" flags)
# vellox.pc finds its prefix from where it lies: here, the scratch root.
expect_match("pkg-config names the unpacked root" "^-I${usr}/[^ ]*include -L${usr}/[^ ]*lib -lvellox$" "${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
# The linker follows libvellox.so.1 to the outside libraries: here, the
# stand-ins, through the library search path as the program will.
step("build with pkg-config" ${run_env} ${C_COMPILER} ${CONSUMER_DIR}/main.c ${flags} -o ${WORK_DIR}/pkg_config_consumer)
step("run the pkg-config program" ${run_env} ${WORK_DIR}/pkg_config_consumer OUT out)
expect_match("the pkg-config program" "installed Vellox ${VERSION} answers, 2 adapters" "${out}")

step("configure with find_package" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${usr} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_C_COMPILER=${C_COMPILER} OUT out)
step("build with find_package" ${run_env} ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
step("run the find_package program" ${run_env} ${WORK_DIR}/consumer/consumer OUT out)
expect_match("the find_package program" "installed Vellox ${VERSION} answers, 2 adapters" "${out}")

# wfdctl finds the library from where it lies, and the stand-ins by itself,
# on a machine with no vendor's libraries at all.
step("packaged wfdctl --stand-ins adapters" ${usr}/bin/wfdctl --stand-ins adapters OUT out ERR err)
expect_match("packaged wfdctl on the stand-ins" "Vellox Sim PAN" "${out}")
expect_match("packaged wfdctl says so" "using the stand-ins in [^\n]*${STAND_INS_DIR}" "${err}")
