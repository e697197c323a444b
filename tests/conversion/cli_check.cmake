# Runs boxferry-convert with ARGS (a ;-list) and checks its exit status and,
# when given, that standard output / standard error match a regular expression.
# XDG_DATA_HOME names a folder that is not there, so no Boxferry.ini of the
# launcher tools/boxferry-wine is read.
set(ENV{XDG_DATA_HOME} "${DATA}")
# The messages in English (the Japanese ones: cli_table.cmake).
set(ENV{LC_ALL} C)
execute_process(COMMAND ${EXE} ${ARGS}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL EXPECT_STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECT_STATUS}\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT "${EXPECT_OUT}" STREQUAL "" AND NOT out MATCHES "${EXPECT_OUT}")
  message(FATAL_ERROR "stdout does not match ${EXPECT_OUT}:\n${out}")
endif()
if(NOT "${EXPECT_ERR}" STREQUAL "" AND NOT err MATCHES "${EXPECT_ERR}")
  message(FATAL_ERROR "stderr does not match ${EXPECT_ERR}:\n${err}")
endif()
