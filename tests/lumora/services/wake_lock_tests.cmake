# The wake-lock binding: against substitutes on the build machine, and against the real
# SetThreadExecutionState in kernel32.dll, cross-compiled for Windows and run under Wine.

lumora_add_test(tst_keep_awake_service
    SOURCES tst_keep_awake_service.cpp
    LIBRARIES lumora_lib)

if(LUMORA_WINE_TESTS)
    find_program(LUMORA_MINGW_CXX x86_64-w64-mingw32-g++)
    # Debian keeps the loader itself out of PATH, in /usr/lib/wine.
    find_program(LUMORA_WINE64 NAMES wine64 HINTS /usr/lib/wine)
    if(NOT LUMORA_MINGW_CXX OR NOT LUMORA_WINE64)
        message(FATAL_ERROR
            "The Wine test of the wake-lock binding needs x86_64-w64-mingw32-g++ "
            "(LUMORA_MINGW_CXX) and wine64 (LUMORA_WINE64); run scripts/install-deps test, set "
            "those variables, or configure with -DLUMORA_WINE_TESTS=OFF")
    endif()

    set(wake_lock_dir "${PROJECT_SOURCE_DIR}/lumora/services")
    set(wine_program "${CMAKE_CURRENT_SOURCE_DIR}/windows/execution_state_under_wine.cpp")
    set(wine_exe "${CMAKE_CURRENT_BINARY_DIR}/execution_state_under_wine.exe")

    # Built by the cross compiler alone, outside the host targets' flags and sanitizers.
    add_custom_command(
        OUTPUT "${wine_exe}"
        COMMAND "${LUMORA_MINGW_CXX}" -std=c++20 -static -O1 -Wall -Wextra
                "-I${wake_lock_dir}"
                "${wine_program}" ${LUMORA_WAKE_LOCK_SOURCES}
                -o "${wine_exe}"
        DEPENDS
            "${wine_program}" ${LUMORA_WAKE_LOCK_SOURCES}
            "${wake_lock_dir}/debug_log.h" "${wake_lock_dir}/keep_awake_service.h"
        COMMENT "Cross-compiling the wake-lock binding for Windows"
        VERBATIM)
    add_custom_target(keep_awake_service_wine_exe ALL DEPENDS "${wine_exe}")

    # Wine creates the prefix on the first run (its parent, this build folder, always exists)
    # and reuses it afterwards. Mono and Gecko are switched off so that creating it installs
    # nothing, and the display variables are dropped so that Wine never looks for a screen.
    add_test(NAME keep_awake_service_wine COMMAND "${LUMORA_WINE64}" "${wine_exe}")
    set_tests_properties(keep_awake_service_wine PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml="
        ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")
endif()
