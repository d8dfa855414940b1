# What `cmake --install` puts where, and the Debian package CPack makes of it.
# The three programs, a desktop entry with its icon, the README and a man page for tl7r-cli.

include(GNUInstallDirs)

set(TL7R_PACKAGE_NAME tl7r-configurator)
set(TL7R_PACKAGE_MAINTAINER "TL-7R configurator maintainers <maintainers@tl7r.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS tl7r-configurator tl7r-cli tl7r-unit-sim
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/tl7r-configurator.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${packaging_dir}/tl7r-configurator.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TL7R_PACKAGE_NAME})

# The man page is made from the tl7r-cli just built, at install time, so it never drifts from
# --help and an ordinary build does not need help2man.
install(CODE "
    set(TL7R_CLI \"$<TARGET_FILE:tl7r-cli>\")
    set(TL7R_MAN_WORK \"${CMAKE_CURRENT_BINARY_DIR}/man\")
    set(TL7R_VERSION ${PROJECT_VERSION})
    set(TL7R_MAN_INCLUDE \"${packaging_dir}/tl7r-cli.h2m\")
    set(TL7R_MAN_DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallManPage.cmake\")
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TL7R_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "TL-7R")
set(CPACK_PACKAGE_CONTACT ${TL7R_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Configurator and service console for the TL-7R moisture-meter processing unit")
set(CPACK_PACKAGE_DESCRIPTION
    "Конфигуратор ТЛ7Р::Влагомеры talks to the processing unit of the TL-7R tank measuring
system over a serial line (RS-485 through a COM/USB converter): live measurements of the
eight humidity channels, reading, editing, writing and verifying the unit's configuration,
and service commands. Also tl7r-cli, the same service commands for scripts, and
tl7r-unit-sim, a simulated unit on a pseudo-terminal.")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps adds the libraries the programs link (the Qt 6 ones among them, with their
# versions); named here are those loaded at run time: the platform plugins without which no
# window opens, and Qt's own translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_dir}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
