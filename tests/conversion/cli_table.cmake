# boxferry-convert as a script sees it, one row per case: exit status, what
# goes to standard output and standard error, and which files exist
# afterwards. Every case gets a fresh folder with a Becky! home (two messages
# in User0) and an infoCarry Manager home whose Becky1 holds an old memo.
#
# -DEXE=boxferry-convert[.exe] -DWORK=dir -DVERSION=0.01
# [-DRUNNER=wine-run]: the Windows build, paths in Windows form (drive Z: is
# the host's root); the cases that only the native build has are skipped.
# [-DLOCK_FAILS=lock_fails.so]: natively, a library that makes the lock call
# fail when preloaded.
#
# In ARGS and the patterns, <case> stands for the case's folder as the
# program is given it; in ARGS each '/' is the program's separator, which
# <sep> stands for in the patterns (both matched literally there). PRESENT and ABSENT name files in the case's
# folder. Natively each case has its own XDG_DATA_HOME, <case>/data, where
# the launcher tools/boxferry-wine would keep Boxferry.exe and its
# Boxferry.ini. LOCALE names the case's LC_ALL natively (C unless named).
cmake_minimum_required(VERSION 3.25)

set(windows OFF)
if(RUNNER)
  set(windows ON)
endif()

# A folder that even the superuser cannot write is an immutable one
# (chattr +i); one that a case left so is made writable again first.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(superuser OFF)
if(uid STREQUAL "0")
  set(superuser ON)
  if(EXISTS "${WORK}")
    execute_process(COMMAND chattr -R -i "${WORK}" OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/bin" "${WORK}/prefix")
file(COPY "${EXE}" DESTINATION "${WORK}/bin")
get_filename_component(exe_name "${EXE}" NAME)
set(exe "${WORK}/bin/${exe_name}")

set(mailbox "From: a@example.com\r\nSubject: a\r\n\r\nfirst\r\n.\r\n"
            "From: b@example.com\r\nSubject: b\r\n\r\nsecond\r\n.\r\n")
string(JOIN "" mailbox ${mailbox})
# Names with --title 0000: the number and the subject, filled to 40 bytes.
string(REPEAT " " 35 fill)
set(memo1 "001 a${fill}.txt")
set(memo2 "002 b${fill}.txt")
string(ASCII 255 not_utf8)
string(ASCII 9 tab)

function(regex_literal text out)
  string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")

# check(NAME STATUS s [NATIVE_ONLY] [ARGS ...] [OUT re] [ERR re] [OUTPUT_FILE f]
#       [PRESENT files...] [ABSENT files...] [FOLDERS folders...] [CWD_MAILBOX]
#       [INI text] [INI_FILE name] [MAILBOX text] [LINKS link target ...]
#       [UNWRITABLE folder] [ENV var=value ...])
# FOLDERS are made in the case's folder before the run; CWD_MAILBOX puts a
# mailbox in the working folder, where an empty Becky! home folder points.
# INI is written, with <case> and '/' as in ARGS, to the file INI_FILE of the
# case's folder (given.ini unless named). An absolute name in ABSENT is taken
# as it stands. MAILBOX replaces the two messages of User0. LINKS makes
# symbolic links in the case's folder, each to its target as written.
# UNWRITABLE is a folder of the case that the run cannot write (skipped where
# that cannot be made). ENV is set for the native program.
function(check name)
  cmake_parse_arguments(PARSE_ARGV 1 case "NATIVE_ONLY;CWD_MAILBOX"
    "STATUS;OUT;ERR;OUTPUT_FILE;WINDOWS_STATUS;WINDOWS_ERR;INI;INI_FILE;MAILBOX;UNWRITABLE;LOCALE"
    "ARGS;PRESENT;ABSENT;FOLDERS;LINKS;ENV")
  if(windows AND case_NATIVE_ONLY)
    message(STATUS "${name}: native only")
    return()
  endif()
  if(windows AND DEFINED case_WINDOWS_STATUS)
    set(case_STATUS ${case_WINDOWS_STATUS})
  endif()
  # The messages' language: natively the case's locale (C unless named);
  # boxferry-convert.exe speaks Japanese in the Japanese locale that Wine
  # runs it in, so there the patterns of the English cases are left out.
  if(NOT case_LOCALE)
    set(case_LOCALE C)
  endif()
  if(windows AND NOT case_LOCALE MATCHES "^ja")
    set(case_OUT "")
    set(case_ERR "")
  endif()
  if(windows AND DEFINED case_WINDOWS_ERR)
    set(case_ERR "${case_WINDOWS_ERR}")
  endif()

  set(dir "${WORK}/${name}")
  file(MAKE_DIRECTORY "${dir}/becky/User0" "${dir}/empty" "${dir}/ic/Becky1" "${dir}/cwd")
  if(DEFINED case_MAILBOX)
    file(WRITE "${dir}/becky/User0/InBox.mbx" "${case_MAILBOX}")
  else()
    file(WRITE "${dir}/becky/User0/InBox.mbx" "${mailbox}")
  endif()
  file(WRITE "${dir}/ic/Becky1/old.txt" "old\r\n")
  foreach(folder IN LISTS case_FOLDERS)
    file(MAKE_DIRECTORY "${dir}/${folder}")
  endforeach()
  while(case_LINKS)
    list(POP_FRONT case_LINKS link target)
    file(CREATE_LINK "${target}" "${dir}/${link}" SYMBOLIC)
  endwhile()
  # Not for Windows: there the run would write into \Becky1 at the root.
  if(case_CWD_MAILBOX AND NOT windows)
    file(MAKE_DIRECTORY "${dir}/cwd/User0")
    file(WRITE "${dir}/cwd/User0/InBox.mbx" "${mailbox}")
  endif()

  if(windows)
    string(REPLACE "/" "\\" shown "Z:${dir}")
    set(sep "\\")
    set(command "${RUNNER}" "${exe}")
  else()
    set(shown "${dir}")
    set(sep "/")
    set(command ${CMAKE_COMMAND} -E env "WINEPREFIX=${WORK}/prefix" "XDG_DATA_HOME=${dir}/data"
      "LC_ALL=${case_LOCALE}" ${case_ENV} "${exe}")
  endif()
  set(arguments "")
  foreach(argument IN LISTS case_ARGS)
    string(REPLACE "<case>" "${shown}" argument "${argument}")
    string(REPLACE "/" "${sep}" argument "${argument}")
    list(APPEND arguments "${argument}")
  endforeach()
  if(DEFINED case_INI)
    if(NOT case_INI_FILE)
      set(case_INI_FILE given.ini)
    endif()
    string(REPLACE "<case>" "${shown}" ini "${case_INI}")
    string(REPLACE "/" "${sep}" ini "${ini}")
    get_filename_component(ini_folder "${dir}/${case_INI_FILE}" DIRECTORY)
    file(MAKE_DIRECTORY "${ini_folder}")
    file(WRITE "${dir}/${case_INI_FILE}" "${ini}")
  endif()
  regex_literal("${shown}" shown_re)
  regex_literal("${sep}" sep_re)

  set(output_file "")
  if(case_OUTPUT_FILE)
    set(output_file OUTPUT_FILE "${case_OUTPUT_FILE}")
  else()
    set(output_file OUTPUT_VARIABLE out)
  endif()
  if(case_UNWRITABLE)
    set(unwritable "${dir}/${case_UNWRITABLE}")
    if(superuser)
      execute_process(COMMAND chattr +i "${unwritable}" RESULT_VARIABLE made OUTPUT_QUIET
        ERROR_QUIET)
      if(NOT made EQUAL 0)
        message(STATUS "${name}: skipped (the superuser, and no chattr +i here)")
        return()
      endif()
    else()
      file(CHMOD "${unwritable}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE)
    endif()
  endif()
  if(windows)
    # A pipe gets the ANSI code page, 932, from the Windows build.
    if(NOT case_OUTPUT_FILE)
      set(output_file OUTPUT_FILE "${dir}/stdout.cp932")
    endif()
    execute_process(COMMAND ${command} ${arguments} WORKING_DIRECTORY "${dir}/cwd"
      RESULT_VARIABLE status ${output_file} ERROR_FILE "${dir}/stderr.cp932")
    foreach(stream out err)
      if(EXISTS "${dir}/std${stream}.cp932")
        execute_process(COMMAND iconv -f CP932 -t UTF-8 INPUT_FILE "${dir}/std${stream}.cp932"
          OUTPUT_VARIABLE ${stream})
      endif()
    endforeach()
  else()
    execute_process(COMMAND ${command} ${arguments} WORKING_DIRECTORY "${dir}/cwd"
      RESULT_VARIABLE status ${output_file} ERROR_VARIABLE err)
  endif()
  if(case_UNWRITABLE)
    if(superuser)
      execute_process(COMMAND chattr -i "${unwritable}")
    else()
      file(CHMOD "${unwritable}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endif()
  endif()

  set(problems "")
  if(NOT status STREQUAL case_STATUS)
    list(APPEND problems "exit status ${status}, expected ${case_STATUS}")
  endif()
  foreach(stream OUT ERR)
    string(TOLOWER ${stream} variable)
    set(pattern "${case_${stream}}")
    if(pattern STREQUAL "")
      continue()
    endif()
    string(REPLACE "<case>" "${shown_re}" pattern "${pattern}")
    string(REPLACE "<sep>" "${sep_re}" pattern "${pattern}")
    if(NOT "${${variable}}" MATCHES "${pattern}")
      list(APPEND problems "std${variable} does not match ${pattern}")
    endif()
  endforeach()
  foreach(file IN LISTS case_PRESENT)
    if(NOT EXISTS "${dir}/${file}")
      list(APPEND problems "${file} is missing")
    endif()
  endforeach()
  foreach(file IN LISTS case_ABSENT)
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${dir}/${file}")
    endif()
    if(EXISTS "${file}")
      list(APPEND problems "${file} exists")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    set(failures "${failures}${name}:\n  ${text}\n  stdout: ${out}\n  stderr: ${err}\n"
        PARENT_SCOPE)
  else()
    message(STATUS "${name}: ok")
  endif()
endfunction()

set(flags --title 0000 --detail 00)

check(missing_becky STATUS 1 ARGS --becky <case>/nowhere --infocarry <case>/ic ${flags}
  ERR "Becky! home folder \"<case><sep>nowhere<sep>\" \\(flag\\) does not exist: <case><sep>nowhere<sep> \\(No such file or directory\\); give the folder with --becky DIR"
  PRESENT ic/Becky1/old.txt ABSENT nowhere)
# A relative folder is named whole, against the working folder.
check(missing_relative_infocarry STATUS 1 ARGS --becky <case>/becky --infocarry nowhere ${flags}
  ERR "infoCarry Manager home folder \"nowhere<sep>\" \\(flag\\) does not exist: <case><sep>cwd<sep>nowhere<sep> \\([^)\n]+\\); give the folder with --infocarry DIR"
  ABSENT cwd/nowhere)
check(missing_infocarry STATUS 1 ARGS --becky <case>/becky --infocarry <case>/nowhere ${flags}
  ERR "infoCarry Manager home folder \"<case><sep>nowhere<sep>\" \\(flag\\) does not exist"
  ABSENT nowhere)
check(no_mailbox STATUS 1 ARGS --becky <case>/empty --infocarry <case>/ic ${flags}
  ERR "no slot has a mailbox in the Becky! home folder \"<case><sep>empty<sep>\" \\(flag\\); the first tried: <case><sep>empty<sep>User0<sep>InBox\\.mbx; give the folder with --becky DIR"
  # The completion message ends with the path: its advice is on standard
  # error. (Its Japanese is code page 932 in the Windows build.)
  OUT " <case><sep>empty<sep>User0<sep>InBox\\.mbx\\)\r?\n$"
  PRESENT ic/Becky1/old.txt ABSENT ic/Becky2)
check(no_mailbox_relative STATUS 1 ARGS --becky rel --infocarry <case>/ic ${flags} FOLDERS cwd/rel
  ERR "the first tried: <case><sep>cwd<sep>rel<sep>User0<sep>InBox\\.mbx; give the folder with --becky DIR")
# A folder of the memo's name: the number alone names it ...
check(memo_name_taken STATUS 0 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  FOLDERS "ic/Becky1/${memo1}"
  OUT "slot 1: User0<sep>InBox\\.mbx -> Becky1<sep>: 2 memos\r?\n"
  PRESENT ic/Becky1/001.txt "ic/Becky1/${memo2}" ABSENT ic/Becky1/old.txt)
# ... and when that is taken too, the memo fails and the run says so.
check(memo_not_created STATUS 1 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  FOLDERS "ic/Becky1/${memo1}" ic/Becky1/001.txt
  OUT "slot 1: User0<sep>InBox\\.mbx -> Becky1<sep>: 1 memo, 1 failed\r?\n"
  PRESENT "ic/Becky1/${memo2}" ABSENT ic/Becky1/old.txt)
# Slot 2's folder is slot 1's, through a link: slot 2 touches nothing there.
check(shared_folder STATUS 1 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  LINKS becky/User1 User0 ic/Becky2 Becky1
  OUT "slot 2: User1<sep>InBox\\.mbx -> Becky2<sep>: 0 memos, the folder is slot 1's \\(left as it is\\)\r?\n"
  PRESENT "ic/Becky1/${memo1}" "ic/Becky1/${memo2}" ABSENT ic/Becky1/old.txt)
check(stdout_full STATUS 1 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  OUTPUT_FILE /dev/full ERR "standard output could not be written"
  PRESENT "ic/Becky1/${memo1}" "ic/Becky1/${memo2}")
# Natively the default infoCarry Manager folder is the root of the file
# system: refused, though the working folder has a mailbox. Windows keeps the
# root of the drive, so the run looks for the mailbox in its working folder.
# The refusal names the settings file that the user can write: here, with
# none beside the program, the launcher's.
check(nothing_configured STATUS 2 CWD_MAILBOX ABSENT /Becky1
  ERR "--infocarry DIR\n[^\n]*APPATH1=DIR in the \\[PATH\\] section of <case>/data/boxferry/Boxferry\\.ini\n[^\n]*HomePath[^\n]*user\\.reg"
  WINDOWS_STATUS 1 WINDOWS_ERR "Becky! のフォルダ \"\" \\(既定値\\) にはメールボックスのあるスロットがありません")
# A control character in a folder name is the folder's business, not the
# memo's. Native only: Windows allows no tab in a file name.
check(tab_in_infocarry STATUS 0 NATIVE_ONLY
  ARGS --becky <case>/becky "--infocarry=<case>/ic${tab}x" ${flags}
  FOLDERS "ic${tab}x/Becky1"
  OUT "slot 1: [^\n]*: 2 memos\r?\n"
  PRESENT "ic${tab}x/Becky1/${memo1}" "ic${tab}x/Becky1/${memo2}")
check(not_utf8 STATUS 2 NATIVE_ONLY ARGS --becky <case>/becky --infocarry "<case>/ic${not_utf8}"
  ERR "argument 4 \"[^\n]*ic\\\\xFF\" is not valid UTF-8" PRESENT ic/Becky1/old.txt)
# --settings: the file named (here relative to the working folder, which the
# Windows profile functions would otherwise take from the Windows folder) ...
set(ini "[PATH]\r\nAPPATH1=<case>/ic/\r\n[CONVERT]\r\nTITLE=0000\r\nDETAIL=00\r\n")
check(settings_file STATUS 0 ARGS --becky <case>/becky --settings ../given.ini INI "${ini}"
  OUT "infoCarry Manager home folder \"<case><sep>ic<sep>\" \\(Boxferry\\.ini\\)\r?\nslot 1: [^\n]*: 2 memos"
  PRESENT "ic/Becky1/${memo1}" "ic/Becky1/${memo2}" ABSENT ic/Becky1/old.txt)
# ... a file that is not there: nothing runs ...
check(settings_missing STATUS 2 ARGS --becky <case>/becky --infocarry <case>/ic --settings
  <case>/nowhere.ini INI "${ini}"
  ERR "^boxferry-convert: the settings file \"<case><sep>nowhere\\.ini\" \\(--settings\\) does not exist\r?\n$"
  PRESENT ic/Becky1/old.txt)
# ... and without the flag, natively, the launcher's Boxferry.ini when none
# stands beside the program.
check(launcher_settings STATUS 0 NATIVE_ONLY INI_FILE data/boxferry/Boxferry.ini
  INI "[PATH]\r\nAPPATH0=<case>/becky/\r\nAPPATH1=<case>/ic/\r\n[CONVERT]\r\nTITLE=0000\r\n"
  OUT "^Becky! home folder \"<case>/becky/\" \\(Boxferry\\.ini\\), infoCarry Manager home folder \"<case>/ic/\" \\(Boxferry\\.ini\\)\n"
  PRESENT "ic/Becky1/${memo1}" "ic/Becky1/${memo2}" ABSENT ic/Becky1/old.txt)
# Mail copied still encoded: standard error points to --decode 1, which
# decodes it and says nothing more.
string(REPEAT " " 30 decoded_fill)
set(encoded "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n\r\nx\r\n.\r\n")
check(encoded_mail STATUS 0 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  MAILBOX "${encoded}${mailbox}" OUT "slot 1: [^\n]*: 3 memos\r?\n"
  ERR "^boxferry-convert: 1 message was copied still MIME-encoded [^\n]*; --decode 1 decodes subjects and bodies\r?\n$")
check(encoded_mail_decoded STATUS 0 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  --decode 1 MAILBOX "${encoded}" OUT "slot 1: [^\n]*: 1 memo\r?\n" ERR "^$"
  PRESENT "ic/Becky1/001 テスト${decoded_fill}.txt")
# The run lock: a folder or a link (to a file, or dangling) of its name stops
# the run before anything changes, is named, and is not written through ...
set(lock_refused "^boxferry-convert: <case><sep>ic<sep>~boxferry\\.lock is not a regular file [^\n]*; nothing was changed\\. Remove it and run again\r?\n$")
check(lock_is_a_folder STATUS 1 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  FOLDERS ic/~boxferry.lock ERR "${lock_refused}" PRESENT ic/Becky1/old.txt ABSENT "ic/Becky1/${memo1}")
check(lock_is_a_link STATUS 1 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  LINKS ic/~boxferry.lock Becky1/old.txt ERR "${lock_refused}"
  PRESENT ic/Becky1/old.txt ABSENT "ic/Becky1/${memo1}")
check(lock_is_a_dangling_link STATUS 1 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  LINKS ic/~boxferry.lock made-through-the-link ERR "${lock_refused}"
  PRESENT ic/Becky1/old.txt ABSENT ic/made-through-the-link)
# ... while a lock that cannot be had lets the run go on, and it says so:
# a home folder that cannot be written (its slot folder can) ...
set(unchecked "^boxferry-convert: cannot tell whether another run converts into the infoCarry Manager home folder \"<case><sep>ic<sep>\" \\(flag\\): ")
check(lock_home_unwritable STATUS 0 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  UNWRITABLE ic
  ERR "${unchecked}~boxferry\\.lock there cannot be created or written \\([^)\n]+\\); converting all the same\r?\n$"
  PRESENT "ic/Becky1/${memo1}" "ic/Becky1/${memo2}" ABSENT ic/~boxferry.lock ic/Becky1/old.txt)
# ... and a lock call that fails (natively: on a file system without locks).
if(LOCK_FAILS)
  check(lock_call_fails STATUS 0 NATIVE_ONLY ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
    ENV "LD_PRELOAD=${LOCK_FAILS}" ASAN_OPTIONS=verify_asan_link_order=0
    ERR "${unchecked}the file system there takes no locks( \\([^)\n]+\\))?; converting all the same\n$"
    OUT "\n\ncould not make sure that no other run converts: the file system of the infoCarry Manager folder takes no locks\n$"
    PRESENT "ic/Becky1/${memo1}" "ic/Becky1/${memo2}" ic/~boxferry.lock ABSENT ic/Becky1/old.txt)
endif()
# Each kind of message in both languages: in the C locale English, in the
# Japanese one Japanese, the completion message as the window writes it.
check(usage_error STATUS 2 ARGS --bogus
  ERR "^boxferry-convert: unknown argument \"--bogus\" \\(try --help\\)\r?\n$")
check(usage_error_ja STATUS 2 LOCALE ja_JP.UTF-8 ARGS --bogus
  ERR "^boxferry-convert: 不明な引数です: \"--bogus\" \\(--help で使い方を表示します\\)\r?\n$")
check(missing_becky_ja STATUS 1 LOCALE ja_JP.UTF-8 ARGS --becky <case>/nowhere --infocarry <case>/ic ${flags}
  ERR "^boxferry-convert: Becky! のフォルダ \"<case><sep>nowhere<sep>\" \\(引数\\) がありません: [^\n]*nowhere<sep> \\([^)\n]+\\)。--becky DIR でフォルダを指定してください\r?\n$"
  PRESENT ic/Becky1/old.txt)
# A mailbox that cannot be opened (here a folder of its name) with the
# system's reason, and its slot's folder left alone.
check(unreadable_mailbox STATUS 1 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  FOLDERS becky/User1/InBox.mbx ic/Becky2
  OUT "\nslot 2: User1<sep>InBox\\.mbx -> Becky2<sep>: 0 memos, mailbox could not be opened: Is a directory \\(folder left as it is\\)\r?\n.*\nmailboxes not read to their end: 1\r?\n$")
check(unreadable_mailbox_ja STATUS 1 LOCALE ja_JP.UTF-8
  ARGS --becky <case>/becky --infocarry <case>/ic ${flags} FOLDERS becky/User1/InBox.mbx
  OUT "\nスロット 2: User1<sep>InBox\\.mbx -> Becky2<sep>: メモ 0 件、メールボックスを開けませんでした: [^\n(]+ \\(フォルダはそのままです\\)\r?\n.*\n最後まで読めなかったメールボックス: 1 個\r?\n$")
check(completed STATUS 0 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  OUT "^Becky! home folder \"<case><sep>becky<sep>\" \\(flag\\), infoCarry Manager home folder \"<case><sep>ic<sep>\" \\(flag\\)\r?\nslot 1: User0<sep>InBox\\.mbx -> Becky1<sep>: 2 memos\r?\nThe conversion has ended\\.\r?\nmemos written: 2\r?\n$"
  ERR "^$" PRESENT "ic/Becky1/${memo1}" "ic/Becky1/${memo2}")
check(completed_ja STATUS 0 LOCALE ja_JP.UTF-8 ARGS --becky <case>/becky --infocarry <case>/ic ${flags}
  OUT "^Becky! のフォルダ \"<case><sep>becky<sep>\" \\(引数\\)、infoCarry Manager のフォルダ \"<case><sep>ic<sep>\" \\(引数\\)\r?\nスロット 1: User0<sep>InBox\\.mbx -> Becky1<sep>: メモ 2 件\r?\n変換処理が終了しました。\r?\n作成したメモ: 2 件\r?\n$"
  ERR "^$" PRESENT "ic/Becky1/${memo1}" "ic/Becky1/${memo2}")
regex_literal("${VERSION}" version_re)
check(version STATUS 0 ARGS --version OUT "^boxferry-convert ${version_re}\r?\n$")
check(help STATUS 0 ARGS --help
  OUT "^usage: boxferry-convert.*holds User0<sep>InBox\\.mbx \\.\\.\\.\\).*gets Becky1<sep> \\.\\.\\.\\).*replaces the digits.*--settings FILE    the Boxferry\\.ini.*\\.txt files directly inside.*link is followed.*Exit status: 0.*\r?\n1 when.*\r?\n2 for a usage error")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
