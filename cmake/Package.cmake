# Installation layout and the Debian package (cpack -G DEB, see package.sh).
#   /usr/bin            sirtanpult, schemafix, devsim, sirtan-post
#   /usr/lib/sirtan     our shared libraries (libkeypulse.so, libsirtanwinmsg.so)
#   /usr/share/sirtan   sounds/
# The programs find their libraries through RUNPATH $ORIGIN/../lib/sirtan and the sounds through
# ShippedFilePath(); the console's data lives in the program folder (see ProgramFolder.h).
include(GNUInstallDirs)
set(SIRTAN_INSTALL_LIBDIR lib/sirtan)

set(sirtan_installed_programs sirtanpult schemafix devsim sirtan-post)
foreach(t ${sirtan_installed_programs})
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN/../${SIRTAN_INSTALL_LIBDIR}")
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(t keypulse sirtanwinmsg)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${t} LIBRARY DESTINATION ${SIRTAN_INSTALL_LIBDIR})
  endif()
endforeach()
install(DIRECTORY ${SIRTAN_BIN_DIR}/sounds/ DESTINATION ${CMAKE_INSTALL_DATADIR}/sirtan/sounds
        FILES_MATCHING PATTERN "*.wav")
install(FILES ${CMAKE_SOURCE_DIR}/app/desktop/sirtan.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/app/desktop/sirtan.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME sirtan-console)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Sirtan console developers <sirtan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Central alarm-monitoring console")
set(CPACK_PACKAGE_DESCRIPTION
    "Receives events of protected objects from radio, telephone, GSM, USB and network receivers, "
    "logs them in a Firebird database, shows them on a board of cards and raises alarm cards.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Libraries the programs link come from dpkg-shlibdeps; what they load at run time is named here:
# the embedded Firebird engine and Qt's platform and JPEG plugins (in libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${SIRTAN_BIN_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server-core, libqt6gui6")
include(CPack)
