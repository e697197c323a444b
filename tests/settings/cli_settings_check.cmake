# boxferry-convert starts from the settings as Boxferry does: the registry
# values of a Wine prefix (its user.reg), then Boxferry.ini beside the
# program, then the flags. The program is copied into WORK so that a settings
# file can stand beside it; the one that the launcher tools/boxferry-wine
# keeps (in XDG_DATA_HOME) is read only when none does.
# -DEXE=boxferry-convert -DBECKY=dir -DWORK=dir
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/bin" "${WORK}/empty-prefix" "${WORK}/prefix/dosdevices" "${WORK}/cwd"
  "${WORK}/registry-out" "${WORK}/ini-out" "${WORK}/flag-out")
file(COPY "${EXE}" DESTINATION "${WORK}/bin")
get_filename_component(exe_name "${EXE}" NAME)
set(exe "${WORK}/bin/${exe_name}")
file(CREATE_LINK / "${WORK}/prefix/dosdevices/z:" SYMBOLIC)

# Windows paths as Wine shows the host: drive Z: is /, with doubled
# backslashes in user.reg.
string(REPLACE "/" "\\" becky_windows "Z:${BECKY}/")
string(REPLACE "/" "\\" out_windows "Z:${WORK}/registry-out")
string(REPLACE "\\" "\\\\" becky_reg "${becky_windows}")
string(REPLACE "\\" "\\\\" out_reg "${out_windows}")
file(WRITE "${WORK}/prefix/user.reg" "WINE REGISTRY Version 2\n\n"
  "[Software\\\\RimArts\\\\Rebecca\\\\Settings] 1797729346\n\"HomeDir\"=\"${becky_reg}\"\n\n"
  "[Software\\\\Sony Corporation\\\\infoCarry\\\\infoCarry Manager] 1797729346\n"
  "\"HomePath\"=\"${out_reg}\"\n")

function(run prefix expected_status expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "WINEPREFIX=${prefix}" LC_ALL=C
    "XDG_DATA_HOME=${WORK}/data" "${exe}" ${ARGN}
    WORKING_DIRECTORY "${WORK}/cwd" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "exit status ${status}\nstdout: ${out}\nstderr: ${err}")
  endif()
  string(REGEX MATCH "^[^\n]*" first "${out}")
  if(NOT first STREQUAL expected)
    message(FATAL_ERROR "folders line\n  ${first}\nexpected\n  ${expected}")
  endif()
endfunction()

function(expect_memos folder count)
  file(GLOB memos "${folder}/Becky1/*.txt")
  list(LENGTH memos found)
  if(NOT found EQUAL count)
    message(FATAL_ERROR "${found} memo files in ${folder}/Becky1, expected ${count}")
  endif()
endfunction()

# Nothing anywhere: the folders are "" and "\", here the root of the file
# system, so the run is refused.
run("${WORK}/empty-prefix" 2
  "Becky! home folder \"\" (default), infoCarry Manager home folder \"/\" (default)")

# The registry alone: infoCarry Manager's folder gets its separator; drive Z:
# is shown as the folder it leads to.
run("${WORK}/prefix" 0 "Becky! home folder \"${BECKY}/\" (registry), infoCarry Manager home folder \"${WORK}/registry-out/\" (registry)")
expect_memos("${WORK}/registry-out" 3)

# Boxferry.ini overrides the registry where it holds a folder; its options
# apply. The launcher's file beside it is not read.
file(WRITE "${WORK}/data/boxferry/Boxferry.ini"
  "[PATH]\r\nAPPATH1=${WORK}/nowhere/\r\n[CONVERT]\r\nTITLE=1111\r\n")
string(REPLACE "/" "\\" ini_out "Z:${WORK}/ini-out/")
file(WRITE "${WORK}/bin/Boxferry.ini"
  "[PATH]\r\nAPPATH0=  \r\nAPPATH1=${ini_out}\r\n[CONVERT]\r\nTITLE=0000\r\nDETAIL=00\r\n")
run("${WORK}/prefix" 0 "Becky! home folder \"${BECKY}/\" (registry), infoCarry Manager home folder \"${WORK}/ini-out/\" (Boxferry.ini)")
expect_memos("${WORK}/ini-out" 3)
file(GLOB memos RELATIVE "${WORK}/ini-out/Becky1" "${WORK}/ini-out/Becky1/*.txt")
list(GET memos 0 memo)
if(NOT memo MATCHES "^00[0-9][^0-9]")
  message(FATAL_ERROR "TITLE 0000 of Boxferry.ini not applied: ${memo}")
endif()

# A flag overrides both.
run("${WORK}/prefix" 0 "Becky! home folder \"${BECKY}/\" (flag), infoCarry Manager home folder \"${WORK}/flag-out/\" (flag)"
  --becky "${BECKY}/" --infocarry "${WORK}/flag-out" --title 1111)
expect_memos("${WORK}/flag-out" 3)
