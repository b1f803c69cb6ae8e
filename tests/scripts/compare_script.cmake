# Runs one script through the driver and compares its standard output and
# error text with the expected files byte for byte.
# Inputs: DRIVER, SCRIPT, WORK_DIR, EXPECTED_DIR when the expected files do
# not stand beside the script, FOLDER_UNCHANGED when the run must leave the
# script's folder holding the files it held before, and LAUNCHER, a command
# line that runs the driver (its words separated by spaces).

get_filename_component(folder ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME_WE)
if(NOT EXPECTED_DIR)
  set(EXPECTED_DIR ${folder})
endif()
set(expected_out ${EXPECTED_DIR}/${name}.out)
set(expected_err ${EXPECTED_DIR}/${name}.err)

file(MAKE_DIRECTORY ${WORK_DIR})
set(actual_out ${WORK_DIR}/${name}.actual.out)
set(actual_err ${WORK_DIR}/${name}.actual.err)
if(FOLDER_UNCHANGED)
  file(GLOB_RECURSE files_before RELATIVE ${folder} ${folder}/*)
endif()
# Reports name the script's file alone, so the full path can be given.
separate_arguments(launcher UNIX_COMMAND "${LAUNCHER}")
execute_process(COMMAND ${launcher} ${DRIVER} ${SCRIPT}
                WORKING_DIRECTORY ${folder}
                OUTPUT_FILE ${actual_out}
                ERROR_FILE ${actual_err}
                RESULT_VARIABLE exit_code)

set(failed FALSE)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${actual_out} ${expected_out}
                RESULT_VARIABLE out_differs)
if(out_differs)
  file(READ ${actual_out} text)
  message("Standard output differs from ${expected_out}; got:\n${text}")
  set(failed TRUE)
endif()

if(EXISTS ${expected_err})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${actual_err} ${expected_err}
                  RESULT_VARIABLE err_differs)
  set(expected_exit 1)
else()
  file(SIZE ${actual_err} err_size)
  set(err_differs FALSE)
  if(err_size GREATER 0)
    set(err_differs TRUE)
  endif()
  set(expected_exit 0)
endif()
if(err_differs)
  file(READ ${actual_err} text)
  message("Error text differs; got:\n${text}")
  set(failed TRUE)
endif()
if(NOT exit_code STREQUAL expected_exit)
  message("Exit code ${exit_code}, expected ${expected_exit}")
  set(failed TRUE)
endif()
if(FOLDER_UNCHANGED)
  file(GLOB_RECURSE files_after RELATIVE ${folder} ${folder}/*)
  if(NOT files_after STREQUAL files_before)
    set(left_behind ${files_after})
    list(REMOVE_ITEM left_behind ${files_before})
    message("The run changed the files of ${folder}; new: ${left_behind}")
    set(failed TRUE)
  endif()
endif()
if(failed)
  message(FATAL_ERROR "script ${SCRIPT} failed")
endif()
