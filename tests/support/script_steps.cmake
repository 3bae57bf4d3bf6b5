# The steps of the install, package and SDK scripts (run with cmake -P):
# each runs one command in WORK_DIR and ends the test, with the command's
# output, when it does not do what the step expects.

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
