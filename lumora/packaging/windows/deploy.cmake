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
install(FILES "${CMAKE_CURRENT_LIST_DIR}/qt.conf" DESTINATION .)

# Which DLLs the programs, plug-ins and QML modules load: deploy_dlls.cmake reads them.
install(CODE "
    set(LUMORA_DEPLOY_QT_BIN [[${lumora_windows_qt}/bin]])
    set(LUMORA_DEPLOY_OBJDUMP [[${LUMORA_MINGW_OBJDUMP}]])
")
install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/deploy_dlls.cmake")
