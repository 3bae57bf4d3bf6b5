# install() rules and a CMake package config, so that an application can
# find_package(Vellox) and link Vellox::vellox.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Installed, the library finds the outside libraries beside itself.
if(NOT WIN32)
  set_target_properties(vellox PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(TARGETS vellox EXPORT VelloxTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vellox DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT VelloxTargets NAMESPACE Vellox:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vellox)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelloxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelloxConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vellox)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelloxConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelloxConfig.cmake ${PROJECT_BINARY_DIR}/VelloxConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vellox)
