# The Windows program as a folder a user can run, the input of an installer:
#   cmake --install build/windows --prefix build/windows/deploy
# lumora.exe and lumora-window.exe side by side with the DLLs they load (Qt's, QCoro's and the
# compiler's run-time), the Qt plug-ins and QML modules they load, and a qt.conf that points Qt
# at them. Which DLLs are needed is read from the programs and plug-ins themselves.
install(TARGETS lumora lumora_window RUNTIME DESTINATION .)

get_filename_component(lumora_windows_qt "${Qt6_DIR}/../../.." ABSOLUTE)
find_program(LUMORA_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)

# Plug-ins: the window system, the tray menu's style, SVG and other images, TLS.
foreach(category platforms styles imageformats iconengines tls networkinformation)
    install(DIRECTORY "${lumora_windows_qt}/plugins/${category}" DESTINATION plugins
        OPTIONAL FILES_MATCHING PATTERN "*.dll")
endforeach()
# QML modules: Qt Quick with its controls, templates and layouts, and what they import.
foreach(module QtQml QtQuick)
    install(DIRECTORY "${lumora_windows_qt}/qml/${module}" DESTINATION qml
        PATTERN "*.qmltypes" EXCLUDE)
endforeach()
install(FILES "${CMAKE_CURRENT_LIST_DIR}/windows/qt.conf" DESTINATION .)

install(CODE "
    set(qt_bin \"${lumora_windows_qt}/bin\")
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${LUMORA_MINGW_OBJDUMP}\")
    set(folder \"\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE loaded \"\${folder}/plugins/*.dll\" \"\${folder}/qml/*.dll\")
    file(GET_RUNTIME_DEPENDENCIES
        EXECUTABLES \"\${folder}/lumora.exe\" \"\${folder}/lumora-window.exe\"
        LIBRARIES \${loaded}
        DIRECTORIES \"\${qt_bin}\"
        RESOLVED_DEPENDENCIES_VAR resolved
        UNRESOLVED_DEPENDENCIES_VAR system)
    # What the Qt folder does not hold is Windows' own (kernel32.dll, user32.dll, ...).
    foreach(dll IN LISTS resolved)
        file(INSTALL \"\${dll}\" DESTINATION \"\${folder}\")
    endforeach()
    list(LENGTH resolved count)
    message(STATUS \"Deployed \${count} DLLs beside the programs\")
")
