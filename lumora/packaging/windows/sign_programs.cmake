# Run by CPack once the installer's files are laid out and before makensis packs them: signs the
# two programs there (authenticode_sign.sh does nothing without a key).
foreach(program lumora.exe lumora-window.exe)
    execute_process(
        COMMAND "${CMAKE_CURRENT_LIST_DIR}/authenticode_sign.sh"
            "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${program}"
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
