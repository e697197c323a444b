# Converts the example Becky! home folder with the native boxferry-convert and
# with the Windows one under Wine, for several option settings, and fails
# unless both write the same memo files: same folders, names and bytes.
# -DNATIVE=exe -DWINDOWS=exe.exe -DRUNNER=wine-run -DBECKY=dir -DOUT=dir
foreach(options "1111;11" "0000;00" "1010;01")
  list(GET options 0 title)
  list(GET options 1 detail)
  set(native_out "${OUT}/native-${title}-${detail}")
  set(windows_out "${OUT}/windows-${title}-${detail}")
  file(REMOVE_RECURSE "${native_out}" "${windows_out}")
  file(MAKE_DIRECTORY "${native_out}" "${windows_out}")

  execute_process(COMMAND "${NATIVE}" --becky "${BECKY}" --infocarry "${native_out}"
                          --title ${title} --detail ${detail}
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "native boxferry-convert failed (${status})")
  endif()

  # Wine shows the host's root as drive Z:.
  string(REPLACE "/" "\\" becky_windows "Z:${BECKY}")
  string(REPLACE "/" "\\" out_windows "Z:${windows_out}")
  execute_process(COMMAND "${RUNNER}" "${WINDOWS}" --becky "${becky_windows}"
                          --infocarry "${out_windows}" --title ${title} --detail ${detail}
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Windows boxferry-convert failed (${status})")
  endif()

  file(GLOB_RECURSE native_files LIST_DIRECTORIES true RELATIVE "${native_out}" "${native_out}/*")
  file(GLOB_RECURSE windows_files LIST_DIRECTORIES true RELATIVE "${windows_out}" "${windows_out}/*")
  list(SORT native_files)
  list(SORT windows_files)
  list(LENGTH native_files count)
  if(count LESS 4)
    message(FATAL_ERROR "options ${title} ${detail}: too few memo files to compare: ${native_files}")
  endif()
  if(NOT native_files STREQUAL windows_files)
    message(FATAL_ERROR "options ${title} ${detail}: the memo files differ by name\n"
                        "native:  ${native_files}\nWindows: ${windows_files}")
  endif()
  foreach(name IN LISTS native_files)
    if(IS_DIRECTORY "${native_out}/${name}")
      continue()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${native_out}/${name}"
                            "${windows_out}/${name}" RESULT_VARIABLE different)
    if(different)
      message(FATAL_ERROR "options ${title} ${detail}: ${name} differs")
    endif()
  endforeach()
  message(STATUS "options ${title} ${detail}: ${count} entries alike")
endforeach()
