# What each build installs, and its packages: from the Windows build a ZIP of
# both programs for Windows and the Debian package boxferry, the program under
# Wine; natively the Debian package boxferry-convert, the converter.
#   cmake --install build/native            the converter's files in place
#   cmake --install build/mingw --component zip
#                                           the ZIP's files in place
#   tools/make-packages.sh                  all three packages into build/packages
set(CPACK_PACKAGE_VENDOR "Boxferry")
set(CPACK_PACKAGE_VERSION "${BOXFERRY_VERSION_TEXT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Becky! received mail into infoCarry Manager memos")
set(CPACK_PACKAGE_CONTACT "Boxferry developers <boxferry@example.invalid>")

set(packaging ${PROJECT_BINARY_DIR}/packaging)
# Everything the packages install, built by tools/make-packages.sh: cpack
# builds nothing itself, so a file left out here is missing on a fresh clone.
add_custom_target(boxferry_package_files)

# The documents of a Debian package NAME, in /usr/share/doc/NAME: the licence
# as Debian's machine-readable copyright file holds it (the text after the
# copyright line, each line indented, blank ones as " ."), and the changelog
# and MANUAL (a manual page made from packaging/MANUAL.in) compressed as
# Debian wants them, without a time stamp or name in the header (gzip -n), at
# the highest level. Installed as COMPONENT.
function(boxferry_debian_documents name manual component)
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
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
  set(folder ${packaging}/${name}-doc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${folder}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${manual}.in ${folder}/${manual} @ONLY)

  find_program(GZIP gzip REQUIRED)
  set(compressed ${folder}/changelog.gz ${folder}/${manual}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${folder}/changelog.gz
    COMMAND ${GZIP} -9nc ${folder}/${manual} > ${folder}/${manual}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog ${folder}/${manual} VERBATIM)
  add_custom_target(boxferry_${name}_documents ALL DEPENDS ${compressed})
  add_dependencies(boxferry_package_files boxferry_${name}_documents)
  install(FILES ${folder}/copyright ${folder}/changelog.gz
    DESTINATION share/doc/${name} COMPONENT ${component})
  install(FILES ${folder}/${manual}.gz DESTINATION share/man/man1 COMPONENT ${component})
endfunction()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Both packages come from this one source (packaging/changelog).
set(CPACK_DEBIAN_PACKAGE_SOURCE boxferry)

if(WIN32)
  # The ZIP: one folder to unpack anywhere and start from; nothing needs
  # installing. The texts get CR LF, which every Windows editor shows.
  install(TARGETS Boxferry boxferry-convert RUNTIME DESTINATION . COMPONENT zip)
  # README.txt names the project's page (fill it in before a release, or
  # configure with -DBOXFERRY_PROJECT_PAGE=...) and holds the changelog of
  # the Debian packages, indented, as its history of changes.
  set(BOXFERRY_PROJECT_PAGE "https://example.invalid/boxferry" CACHE STRING
    "The project's page, where the ZIP's README.txt sends questions and bug reports")
  # (configure_file gives CR LF to the lines of the template, not to those of
  # a value, so the value has its own.)
  file(READ packaging/changelog BOXFERRY_CHANGES)
  string(REGEX REPLACE "\n$" "" BOXFERRY_CHANGES "${BOXFERRY_CHANGES}")
  string(REPLACE "\n" "\r\n  " BOXFERRY_CHANGES "  ${BOXFERRY_CHANGES}")
  string(REPLACE "\r\n  \r\n" "\r\n\r\n" BOXFERRY_CHANGES "${BOXFERRY_CHANGES}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/changelog)
  configure_file(packaging/README-windows.txt ${packaging}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${packaging}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${packaging}/README.txt ${packaging}/LICENSE.txt DESTINATION . COMPONENT zip)
  add_dependencies(boxferry_package_files Boxferry boxferry-convert)

  # The Debian package boxferry: the program under Wine, started by the
  # launcher as /usr/bin/boxferry, which finds it in /usr/lib/boxferry; the
  # programs are data to Linux, not executables of its own.
  install(FILES $<TARGET_FILE:Boxferry> $<TARGET_FILE:boxferry-convert>
    DESTINATION lib/boxferry COMPONENT deb)
  # The launcher, told its version.
  file(READ tools/boxferry-wine launcher)
  string(REPLACE "\nversion=\n" "\nversion=${BOXFERRY_VERSION_TEXT}\n" launcher "${launcher}")
  file(WRITE ${packaging}/boxferry "${launcher}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS tools/boxferry-wine)
  install(PROGRAMS ${packaging}/boxferry DESTINATION bin COMPONENT deb)
  install(FILES packaging/boxferry.desktop DESTINATION share/applications COMPONENT deb)
  foreach(size 16 32 48 256)
    install(FILES src/ui/res/boxferry-${size}.png RENAME boxferry.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT deb)
  endforeach()
  boxferry_debian_documents(boxferry boxferry.1 deb)

  # One generator each, picked per run of cpack (-G ZIP, -G DEB) in
  # cpack_generators.cmake: which component, which name, which prefix.
  set(CPACK_GENERATOR ZIP DEB)
  set(BOXFERRY_ZIP_NAME "Boxferry-${BOXFERRY_VERSION_TEXT}-win64")
  configure_file(cmake/cpack_generators.cmake.in ${PROJECT_BINARY_DIR}/cpack_generators.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_generators.cmake)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "wine, wine64, fonts-ipafont-gothic, locales-all | locales")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS boxferry-convert)
  # Lines within 80 columns.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Boxferry.exe, the Windows program that reads the Becky! inbox files and\n"
    "writes each message's body as a code page 932 memo file for infoCarry\n"
    "Manager, with a launcher, boxferry, that starts it under Wine in the\n"
    "Japanese locale, and an entry in the desktop's menu.")
  string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
else()
  include(GNUInstallDirs)
  install(TARGETS boxferry-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT deb)
  configure_file(packaging/README-linux.txt ${packaging}/README @ONLY)
  install(FILES ${packaging}/README DESTINATION share/doc/boxferry-convert COMPONENT deb)
  boxferry_debian_documents(boxferry-convert boxferry-convert.1 deb)
  add_dependencies(boxferry_package_files boxferry-convert)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME boxferry-convert)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The C library's Japanese texts of system errors, for the Japanese locale.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS libc-l10n)
  # Lines within 80 columns.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "boxferry-convert reads the Becky! inbox files User0/InBox.mbx ...\n"
    "User9/InBox.mbx and writes each message's body as a code page 932 memo file\n"
    "into Becky1/ ... Becky10/ under the infoCarry Manager home folder, as\n"
    "Boxferry.exe does on Windows.")
  string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
endif()
include(CPack)
