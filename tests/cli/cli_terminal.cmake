# boxferry-convert with standard error on a terminal: a line per slot there,
# none with --quiet, and standard output as without a terminal.
# -DEXE=boxferry-convert -DBECKY=examples/becky -DWORK=dir
# The example's received mail is decoded, so that nothing else comes to
# standard error.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/plain" "${WORK}/shown" "${WORK}/quiet")
find_program(SCRIPT script REQUIRED)

# The progress line in English, as the C locale has it.
set(ENV{LC_ALL} C)
execute_process(COMMAND ${EXE} --decode 1 --becky ${BECKY} --infocarry ${WORK}/plain
  RESULT_VARIABLE status OUTPUT_VARIABLE plain ERROR_VARIABLE plain_err)
if(NOT status EQUAL 0 OR NOT plain_err STREQUAL "")
  message(FATAL_ERROR "without a terminal: status ${status}, stderr \"${plain_err}\"")
endif()
string(REPLACE "${WORK}/plain" "<home>" plain "${plain}")

foreach(run shown quiet)
  set(flags "--decode 1 ")
  if(run STREQUAL "quiet")
    string(APPEND flags "--quiet ")
  endif()
  execute_process(COMMAND ${SCRIPT} -q -e -c
      "${EXE} ${flags}--becky ${BECKY} --infocarry ${WORK}/${run} >${WORK}/${run}.out"
      ${WORK}/${run}.log
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  file(READ ${WORK}/${run}.out out)
  file(READ ${WORK}/${run}.log terminal)
  string(REPLACE "${WORK}/${run}" "<home>" out "${out}")
  if(NOT status EQUAL 0 OR NOT out STREQUAL plain)
    message(FATAL_ERROR "${run}: status ${status}, stdout\n${out}\nnot as without a terminal:\n${plain}")
  endif()
  # Each slot's last figures stay, since standard output is not the terminal.
  set(lines "\rslot 1: 3 memos, [0-9.]+ MB read, [0-9.]+ MB/s\r?\n\rslot 2: 1 memo, ")
  if(run STREQUAL "shown" AND NOT terminal MATCHES "${lines}")
    message(FATAL_ERROR "no progress lines on the terminal:\n${terminal}")
  endif()
  if(run STREQUAL "quiet" AND terminal MATCHES "slot")
    message(FATAL_ERROR "--quiet, yet the terminal got:\n${terminal}")
  endif()
endforeach()
