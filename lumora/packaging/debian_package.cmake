# The Debian package, built by cpack from the install rules (scripts/package does all of it and
# checks the result). The program's libraries give most dependencies through dpkg-shlibdeps; what
# it loads at run time instead (QML modules, plug-ins) comes from runtime-packages.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/runtime-packages" lumora_loaded_packages REGEX "^[^#]")
list(JOIN lumora_loaded_packages ", " lumora_loaded_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumora)
set(CPACK_PACKAGE_VENDOR "Tamsel App Development")
set(CPACK_PACKAGE_CONTACT "Tamsel App Development <${LUMORA_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep the computer awake while a long job runs")
set(CPACK_PACKAGE_DESCRIPTION [=[
Lumora stops the computer from going to sleep while a long job runs. One
button takes a wake lock (through logind, and the screen saver while the
display is to stay on too), and a chooser releases it by itself after 30
minutes to 8 hours, or never. Closed while it holds the lock, Lumora stays in
the notification area.
.
On the command line, lumora run keeps the computer awake exactly as long as a
command runs, and lumora on, off and status act on the running Lumora.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tamsel.app/lumora")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${lumora_loaded_depends}")
# Qt's Wayland plug-in: a session with no X server (sway, a bare weston) cannot show the window
# without it, while every session with X, XWayland included, can. Recommended rather than
# depended on, so that an X11-only machine can leave it out; apt installs it by default.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# Directories 0755 and files 0644 whatever the umask of the machine that builds it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# What check_package.py needs to know of this build to build the package and check it, with
# the programs as built, before cpack strips them: their symbols show what was linked in.
set(lumora_qml_sources "${CMAKE_SOURCE_DIR}/lumora/ui" "${CMAKE_SOURCE_DIR}/tamsel_design/src"
    "${CMAKE_SOURCE_DIR}/tamsel_update_checker/src")
list(JOIN lumora_qml_sources "\", \"" lumora_qml_sources_json)
string(CONFIGURE [=[{
  "version": "@PROJECT_VERSION@-@CPACK_DEBIAN_PACKAGE_RELEASE@",
  "cpackConfig": "@CMAKE_BINARY_DIR@/CPackConfig.cmake",
  "output": "@CMAKE_BINARY_DIR@/deb",
  "builtPrograms": ["$<TARGET_FILE:lumora>", "$<TARGET_FILE:lumora_window>"],
  "qmlSources": ["@lumora_qml_sources_json@"],
  "qmlImportScanner": "@QT6_INSTALL_PREFIX@/@QT6_INSTALL_LIBEXECS@/qmlimportscanner",
  "qtQmlDir": "@QT6_INSTALL_PREFIX@/@QT6_INSTALL_QML@",
  "loadedPackages": "@CMAKE_CURRENT_LIST_DIR@/runtime-packages"
}
]=] lumora_package_check @ONLY)
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/package-check.json" CONTENT "${lumora_package_check}")
