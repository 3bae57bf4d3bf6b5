# The cross-process device-list test and the second process it starts
# through the shell: sh on Linux; cmd under Wine, which wants a drive-letter
# path and `start /b` to run a program in the background.
add_executable(device_lists_peer device_lists_peer.cpp)
target_link_libraries(device_lists_peer PRIVATE vellox q52mudll ketraapi vellox_test_thread_sleep vellox_warnings)
target_include_directories(device_lists_peer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(device_lists_peer PROPERTIES BUILD_RPATH_USE_ORIGIN ON BUILD_RPATH "$ORIGIN")

set(VELLOX_PEER_PATH ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/device_lists_peer${CMAKE_EXECUTABLE_SUFFIX})
if(WIN32)
  string(REPLACE "/" "\\\\" VELLOX_PEER_PATH "Z:${VELLOX_PEER_PATH}")
  set(VELLOX_BACKGROUND_PREFIX "start \\\"\\\" /b ")
  set(VELLOX_BACKGROUND_SUFFIX "")
else()
  set(VELLOX_BACKGROUND_PREFIX "")
  set(VELLOX_BACKGROUND_SUFFIX " &")
endif()
configure_file(device_lists_peer_command.h.in ${CMAKE_CURRENT_BINARY_DIR}/device_lists_peer_command.h @ONLY)

vellox_add_test(NAME device_lists_process_test SOURCES device_lists_process_test.cpp LIBS vellox vellox_test_support vellox_test_thread_sleep)
target_include_directories(device_lists_process_test PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(device_lists_process_test device_lists_peer)
