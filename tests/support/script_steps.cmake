# The steps of the install, package and SDK scripts (run with cmake -P):
# each runs one command in WORK_DIR and ends the test, with the command's
# output, when it does not do what the step expects.

# Every script starts from an empty WORK_DIR.
if(NOT WORK_DIR)
  message(FATAL_ERROR "WORK_DIR is not set")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# config_option(var flag): `flag CONFIG` into var when the build tree has a
# configuration. A tree configured without a build type installs and
# packages for none, and a consumer then gets none either, so it finds them.
function(config_option var flag)
  if(CONFIG)
    set(${var} ${flag} ${CONFIG} PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

# step(what [EXPECT_FAIL] [OUT var] [ERR var] command...): runs the command;
# fails the test when it fails (or, with EXPECT_FAIL, when it succeeds).
function(step what)
  cmake_parse_arguments(S "EXPECT_FAIL" "OUT;ERR" "" ${ARGN})
  execute_process(COMMAND ${S_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(S_EXPECT_FAIL AND rc EQUAL 0)
    message(FATAL_ERROR "${what} succeeded, but should have failed:\n${out}\n${err}")
  elseif(NOT S_EXPECT_FAIL AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  if(S_OUT)
    set(${S_OUT} "${out}" PARENT_SCOPE)
  endif()
  if(S_ERR)
    set(${S_ERR} "${err}" PARENT_SCOPE)
  endif()
  message(STATUS "${what}: ok")
endfunction()

function(expect_match what regex text)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: no match for '${regex}' in:\n${text}")
  endif()
endfunction()

function(expect_no_match what regex text)
  if(text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: '${regex}' should not be in:\n${text}")
  endif()
endfunction()
