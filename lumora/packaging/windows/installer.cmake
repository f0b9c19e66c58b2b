# The Windows installer, lumora-setup.exe: CPack's NSIS generator (Debian's makensis) packs the
# folder that deploy.cmake lays out, with the script of NSIS.template.in beside this file.
#   cmake --build build/windows --target package
# Signed when the environment names a key (authenticode_sign.sh): the two programs before they
# are packed, the uninstaller and the installer as makensis writes them.
find_program(LUMORA_MAKENSIS makensis REQUIRED)

set(CPACK_GENERATOR NSIS)
# The signing lines below hold quotes, which CPack's configuration must keep as they are.
set(CPACK_VERBATIM_VARIABLES YES)
set(CPACK_NSIS_EXECUTABLE "${LUMORA_MAKENSIS}")
set(CPACK_PACKAGE_NAME Lumora)
set(CPACK_PACKAGE_VENDOR "Tamsel App Development")
set(CPACK_PACKAGE_FILE_NAME lumora-setup)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Lumora)
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_LIST_DIR}/licence.txt")
set(CPACK_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/sign_programs.cmake")
# What the script takes beyond CPack's own variables.
set(CPACK_LUMORA_APP_ID "${LUMORA_APPLICATION_ID}")
set(lumora_sign "${CMAKE_CURRENT_LIST_DIR}/authenticode_sign.sh")
set(CPACK_LUMORA_SIGN_CODE
    "!finalize '\"${lumora_sign}\" \"%1\"' = 0\n!uninstfinalize '\"${lumora_sign}\" \"%1\"' = 0")
include(CPack)
