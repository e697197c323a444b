# Converts the example Becky! home folder with the native boxferry-convert and
# with the Windows one under Wine, for several option settings, and fails
# unless both write the same memo files: same folders, names and bytes.
# -DNATIVE=exe -DWINDOWS=exe.exe -DRUNNER=wine-run -DBECKY=dir -DOUT=dir
foreach(options "1111;11;0" "0000;00;0" "1010;01;0" "1111;11;1" "0000;00;1")
  list(GET options 0 title)
  list(GET options 1 detail)
  list(GET options 2 decode)
  set(native_out "${OUT}/native-${title}-${detail}-${decode}")
  set(windows_out "${OUT}/windows-${title}-${detail}-${decode}")
  file(REMOVE_RECURSE "${native_out}" "${windows_out}")
  file(MAKE_DIRECTORY "${native_out}" "${windows_out}")

  execute_process(COMMAND "${NATIVE}" --becky "${BECKY}" --infocarry "${native_out}"
                          --title ${title} --detail ${detail} --decode ${decode}
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "native boxferry-convert failed (${status})")
  endif()

  # Wine shows the host's root as drive Z:.
  string(REPLACE "/" "\\" becky_windows "Z:${BECKY}")
  string(REPLACE "/" "\\" out_windows "Z:${windows_out}")
  execute_process(COMMAND "${RUNNER}" "${WINDOWS}" --becky "${becky_windows}"
                          --infocarry "${out_windows}" --title ${title} --detail ${detail}
                          --decode ${decode}
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Windows boxferry-convert failed (${status})")
  endif()

  # diff, not CMake lists: a memo name may hold "[" or ";", which a list
  # would take apart.
  file(GLOB_RECURSE native_files RELATIVE "${native_out}" "${native_out}/*")
  list(LENGTH native_files count)
  if(count LESS 4)
    message(FATAL_ERROR "options ${title} ${detail} ${decode}: too few memo files to compare")
  endif()
  execute_process(COMMAND diff -r "${native_out}" "${windows_out}"
                  RESULT_VARIABLE different OUTPUT_VARIABLE differences)
  if(different)
    message(FATAL_ERROR "options ${title} ${detail} ${decode}: the memo files differ\n"
                        "${differences}")
  endif()
  message(STATUS "options ${title} ${detail} ${decode}: ${count} entries alike")
endforeach()
