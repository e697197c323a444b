# -DPYTHON=python3 -DRES=src/ui/res -DOUT=dir
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${PYTHON}" "${RES}/draw_icon.py" "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "draw_icon.py failed (${status})")
endif()
foreach(name boxferry.ico boxferry-16.png boxferry-32.png boxferry-48.png boxferry-256.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${RES}/${name}" "${OUT}/${name}"
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${RES}/${name} is not what draw_icon.py draws (${OUT}/${name}); "
      "run src/ui/res/draw_icon.py src/ui/res")
  endif()
endforeach()
