# What each build installs, and its package: a ZIP of both programs for
# Windows, a Debian package of the converter natively.
#   cmake --install build/<preset>          the files in place
#   tools/make-packages.sh                  both packages into build/packages
set(CPACK_PACKAGE_VENDOR "Boxferry")
set(CPACK_PACKAGE_VERSION "${BOXFERRY_VERSION_TEXT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Becky! received mail into infoCarry Manager memos")

if(WIN32)
  # One folder to unpack anywhere and start from: nothing needs installing.
  install(TARGETS Boxferry boxferry-convert RUNTIME DESTINATION .)
  configure_file(packaging/README-windows.txt ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Boxferry-${BOXFERRY_VERSION_TEXT}-win64")
else()
  include(GNUInstallDirs)
  install(TARGETS boxferry-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/boxferry-convert)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME boxferry-convert)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_CONTACT "Boxferry developers <boxferry@example.invalid>")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "boxferry-convert reads the Becky! inbox files User0/InBox.mbx ... User9/InBox.mbx\n"
    "and writes each message's body as a code page 932 memo file into Becky1/ ...\n"
    "Becky10/ under the infoCarry Manager home folder, as Boxferry.exe does on Windows.")
  string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
endif()
include(CPack)
