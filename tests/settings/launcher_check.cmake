# The launcher tools/boxferry-wine as a new Linux user meets it, in a scratch
# HOME (so the prefix is HOME/.wine and the user's folder
# HOME/.local/share/boxferry): --set-folders refuses a folder that is not
# there, writes the two registry values, which boxferry-convert then reads
# from user.reg, and overwrites them on a second call, saying what they
# were, and warns of a Boxferry.ini whose folders win; --install-desktop
# puts the user's copy of the program in place, refreshes it from a newer
# source, and writes a desktop entry that starts the launcher by its path;
# --uninstall-desktop removes that entry.
# -DLAUNCHER=tools/boxferry-wine -DCONVERT=boxferry-convert -DWORK=dir
# [-DVALIDATE=desktop-file-validate]
file(REMOVE_RECURSE "${WORK}")
set(home "${WORK}/home")
set(becky "${WORK}/my Becky")
file(MAKE_DIRECTORY "${home}" "${becky}/User0" "${WORK}/ic" "${WORK}/ic2" "${WORK}/source")
file(WRITE "${becky}/User0/InBox.mbx" "From: a@example.com\r\nSubject: a\r\n\r\nfirst\r\n.\r\n")
set(environment ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME --unset=WINEPREFIX LC_ALL=C
  --unset=WINEDEBUG "HOME=${home}")

# run(EXPECTED_STATUS OUT_VARIABLE program args...)
function(run expected out)
  execute_process(COMMAND ${environment} ${ARGN} WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status STREQUAL expected)
    message(FATAL_ERROR "${ARGN}: exit status ${status}, expected ${expected}\n"
      "stdout: ${output}\nstderr: ${errors}")
  endif()
  set(${out} "${output}${errors}" PARENT_SCOPE)
endfunction()

function(expect_match text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: does not match ${pattern}:\n${text}")
  endif()
endfunction()

# Wine shows the host's root as drive Z:.
function(windows_path path out)
  string(REPLACE "/" "\\" path "Z:${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

function(regex_literal text out)
  string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A value as user.reg holds it: its line, the backslashes doubled.
function(expect_saved name value)
  file(READ "${home}/.wine/user.reg" registry)
  string(REPLACE "\\" "\\\\" value "${value}")
  regex_literal("\"${name}\"=\"${value}\"\n" line)
  expect_match("${registry}" "${line}" "${name} in user.reg")
endfunction()

# --- --set-folders -----------------------------------------------------------
run(125 out "${LAUNCHER}" --set-folders "${becky}" "${WORK}/nowhere")
expect_match("${out}" "no such folder: [^\n]*/nowhere" "a missing folder")
if(EXISTS "${home}/.wine")
  message(FATAL_ERROR "a refused --set-folders created the prefix")
endif()

windows_path("${becky}" becky_windows)
windows_path("${WORK}/ic" ic_windows)
run(0 out "${LAUNCHER}" --set-folders "${becky}" "${WORK}/ic")
regex_literal("HomeDir = ${becky_windows}\\\n    was: not set\n" becky_line)
regex_literal("HomePath = ${ic_windows}\n    was: not set\n" ic_line)
expect_match("${out}" "${becky_line}" "what --set-folders prints")
expect_match("${out}" "${ic_line}" "what --set-folders prints")
# HomeDir with its final backslash, HomePath without: the program's reader
# takes the one as it stands and adds the other's.
expect_saved(HomeDir "${becky_windows}\\")
expect_saved(HomePath "${ic_windows}")
run(0 out "${CONVERT}" --title 0000)
regex_literal("Becky! home folder \"${becky}/\" (registry), infoCarry Manager home folder \"${WORK}/ic/\" (registry)\n" first)
expect_match("${out}" "^${first}" "boxferry-convert after --set-folders")
file(GLOB memos "${WORK}/ic/Becky1/*.txt")
list(LENGTH memos count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "boxferry-convert wrote ${count} memos into ${WORK}/ic/Becky1, expected 1")
endif()

# A second call replaces the values, without asking, and says what they were.
run(0 out "${LAUNCHER}" --set-folders "${becky}" "${WORK}/ic2")
windows_path("${WORK}/ic2" ic2_windows)
regex_literal("HomePath = ${ic2_windows}\n    was: ${ic_windows}\n" replaced)
expect_match("${out}" "${replaced}" "what the second --set-folders prints")
if(out MATCHES "warning")
  message(FATAL_ERROR "a warning without a settings file:\n${out}")
endif()
run(0 out "${CONVERT}" --title 0000)
expect_match("${out}" "infoCarry Manager home folder \"[^\"]*/ic2/\" \\(registry\\)" "the second --set-folders")

# The program's settings file holds a folder of its own (code page 932, as
# the program writes it), which wins: the launcher says so, naming the file
# and the key; a key that holds the folder just set is no conflict.
set(user "${home}/.local/share/boxferry")
file(MAKE_DIRECTORY "${user}")
file(WRITE "${WORK}/settings.utf8" "[PATH]\r\nAPPATH0= C:\\メール\\ \r\nAPPATH1=${ic2_windows}\\\r\n[CONVERT]\r\nTITLE=0000\r\n")
execute_process(COMMAND iconv -f UTF-8 -t CP932 INPUT_FILE "${WORK}/settings.utf8"
  OUTPUT_FILE "${user}/Boxferry.ini" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "iconv could not write the settings file")
endif()
run(0 out "${LAUNCHER}" --set-folders "${becky}" "${WORK}/ic2")
regex_literal("warning: ${user}/Boxferry.ini holds folders of its own" named)
expect_match("${out}" "${named}" "the warning of a settings file with folders")
regex_literal("\n  APPATH0 = C:\\メール\\\n" key_line)
expect_match("${out}" "${key_line}" "the warning of a settings file with folders")
expect_match("${out}" "標準の設定に戻す。\\(A\\)" "the warning's way out")
if(out MATCHES "APPATH1 =")
  message(FATAL_ERROR "APPATH1 holds the folder just set, yet the launcher warns of it:\n${out}")
endif()
run(1 out "${CONVERT}" --title 0000)
expect_match("${out}" "drive_c/メール/\" \\(Boxferry.ini\\) does not exist" "the settings file's folder wins")
file(REMOVE "${user}/Boxferry.ini")

# --- the user's copy and --install-desktop ------------------------------------
file(WRITE "${WORK}/source/Boxferry.exe" "first build")
run(0 out "${LAUNCHER}" --install-desktop "${WORK}/source/Boxferry.exe")
file(READ "${user}/Boxferry.exe" copied)
if(NOT copied STREQUAL "first build")
  message(FATAL_ERROR "the user's copy holds \"${copied}\", not the program given")
endif()
# A newer source replaces the copy.
execute_process(COMMAND touch -d "+1 minute" "${WORK}/source/Boxferry.exe")
file(WRITE "${WORK}/source/Boxferry.exe" "second build")
execute_process(COMMAND touch -d "+1 minute" "${WORK}/source/Boxferry.exe")
run(0 out "${LAUNCHER}" --install-desktop "${WORK}/source/Boxferry.exe")
get_filename_component(launcher_real "${LAUNCHER}" REALPATH)
regex_literal("through ${launcher_real}, named by that path" says)
expect_match("${out}" "${says}" "what --install-desktop prints")
file(READ "${user}/Boxferry.exe" copied)
if(NOT copied STREQUAL "second build")
  message(FATAL_ERROR "the user's copy was not refreshed from the newer program: \"${copied}\"")
endif()

set(entry "${home}/.local/share/applications/boxferry.desktop")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "--install-desktop wrote no ${entry}")
endif()
file(STRINGS "${entry}" exec REGEX "^Exec=")
file(STRINGS "${entry}" icon REGEX "^Icon=")
regex_literal("Exec=\"${launcher_real}\" \"${user}/Boxferry.exe\"" exec_line)
expect_match("${exec}" "^${exec_line}$" "the entry's Exec line")
string(REGEX REPLACE "^Icon=" "" icon "${icon}")
if(NOT EXISTS "${icon}")
  message(FATAL_ERROR "the entry's icon ${icon} is not there")
endif()
if(VALIDATE)
  run(0 out "${VALIDATE}" "${entry}")
endif()
# The package's names and comments, in both languages.
file(STRINGS "${entry}" names REGEX "^(Name|Comment)\\[ja\\]=")
list(LENGTH names count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "the entry lacks Name[ja] or Comment[ja]: ${names}")
endif()

# --uninstall-desktop takes the entry and its icon away again, and the user's
# copy (beside which Boxferry.ini lives) stays.
run(0 out "${LAUNCHER}" --uninstall-desktop)
regex_literal("removed ${entry}" removed)
expect_match("${out}" "${removed}" "what --uninstall-desktop prints")
foreach(file "${entry}" "${icon}")
  if(EXISTS "${file}")
    message(FATAL_ERROR "--uninstall-desktop left ${file}")
  endif()
endforeach()
if(NOT EXISTS "${user}/Boxferry.exe")
  message(FATAL_ERROR "--uninstall-desktop removed the user's copy")
endif()
run(0 out "${LAUNCHER}" --uninstall-desktop)
expect_match("${out}" "no desktop entry to remove" "a second --uninstall-desktop")

# Installed as the package installs it, /usr/bin/boxferry beside
# /usr/lib/boxferry: it starts the program there, and leaves the menu to the
# package's own entry.
file(MAKE_DIRECTORY "${WORK}/usr/bin" "${WORK}/usr/lib/boxferry")
file(COPY_FILE "${LAUNCHER}" "${WORK}/usr/bin/boxferry")
file(WRITE "${WORK}/usr/lib/boxferry/Boxferry.exe" "packaged build")
run(0 out "${WORK}/usr/bin/boxferry" --help)
regex_literal("\nfrom ${WORK}/usr/lib/boxferry/Boxferry.exe\n" from)
expect_match("${out}" "${from}" "the installed launcher's program")
expect_match("${out}" "^usage: boxferry " "the installed launcher's name")
run(125 out "${WORK}/usr/bin/boxferry" --install-desktop)
expect_match("${out}" "the package boxferry puts Boxferry in the desktop's menu already" "--install-desktop installed")
