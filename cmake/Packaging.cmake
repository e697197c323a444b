# What each build installs, and its package: a ZIP of both programs for
# Windows, a Debian package of the converter natively.
#   cmake --install build/<preset>          the files in place
#   tools/make-packages.sh                  both packages into build/packages
set(CPACK_PACKAGE_VENDOR "Boxferry")
set(CPACK_PACKAGE_VERSION "${BOXFERRY_VERSION_TEXT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Becky! received mail into infoCarry Manager memos")

set(packaging ${PROJECT_BINARY_DIR}/packaging)
# Everything the package installs, built by tools/make-packages.sh: cpack
# builds nothing itself, so a file left out here is missing on a fresh clone.
add_custom_target(boxferry_package_files)
if(WIN32)
  # One folder to unpack anywhere and start from: nothing needs installing.
  # The texts get CR LF, which every Windows editor shows.
  install(TARGETS Boxferry boxferry-convert RUNTIME DESTINATION .)
  configure_file(packaging/README-windows.txt ${packaging}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${packaging}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${packaging}/README.txt ${packaging}/LICENSE.txt DESTINATION .)
  add_dependencies(boxferry_package_files Boxferry boxferry-convert)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Boxferry-${BOXFERRY_VERSION_TEXT}-win64")
else()
  include(GNUInstallDirs)
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/boxferry-convert)
  install(TARGETS boxferry-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(packaging/README-linux.txt ${packaging}/README @ONLY)
  configure_file(packaging/boxferry-convert.1.in ${packaging}/boxferry-convert.1 @ONLY)

  # The licence as Debian's machine-readable copyright file holds it: the
  # text after the copyright line, each line indented, blank ones as " .".
  file(STRINGS LICENSE license_lines)
  set(BOXFERRY_LICENSE_TEXT "")
  foreach(line IN LISTS license_lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      set(BOXFERRY_COPYRIGHT "${CMAKE_MATCH_1}")
      set(BOXFERRY_LICENSE_TEXT "")
    elseif(line STREQUAL "")
      string(APPEND BOXFERRY_LICENSE_TEXT " .\n")
    else()
      string(APPEND BOXFERRY_LICENSE_TEXT " ${line}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "^ \\.\n" "" BOXFERRY_LICENSE_TEXT "${BOXFERRY_LICENSE_TEXT}")
  string(REGEX REPLACE "\n$" "" BOXFERRY_LICENSE_TEXT "${BOXFERRY_LICENSE_TEXT}")
  configure_file(packaging/copyright.in ${packaging}/copyright @ONLY)

  # Debian wants the changelog and the manual page compressed, without a
  # time stamp or name in the header (gzip -n), at the highest level.
  find_program(GZIP gzip REQUIRED)
  set(compressed ${packaging}/changelog.gz ${packaging}/boxferry-convert.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${packaging}/changelog.gz
    COMMAND ${GZIP} -9nc ${packaging}/boxferry-convert.1 > ${packaging}/boxferry-convert.1.gz
    DEPENDS packaging/changelog ${packaging}/boxferry-convert.1 VERBATIM)
  add_custom_target(boxferry_package_docs ALL DEPENDS ${compressed})
  add_dependencies(boxferry_package_files boxferry-convert boxferry_package_docs)
  install(FILES ${packaging}/README ${packaging}/copyright ${packaging}/changelog.gz
    DESTINATION ${doc})
  install(FILES ${packaging}/boxferry-convert.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME boxferry-convert)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_CONTACT "Boxferry developers <boxferry@example.invalid>")
  # Lines within 80 columns.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "boxferry-convert reads the Becky! inbox files User0/InBox.mbx ...\n"
    "User9/InBox.mbx and writes each message's body as a code page 932 memo file\n"
    "into Becky1/ ... Becky10/ under the infoCarry Manager home folder, as\n"
    "Boxferry.exe does on Windows.")
  string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
endif()
include(CPack)
