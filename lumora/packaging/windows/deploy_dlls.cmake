# Lays beside the programs in CMAKE_INSTALL_PREFIX the DLLs of LUMORA_DEPLOY_QT_BIN that they,
# the plug-ins and the QML modules load: read with objdump (LUMORA_DEPLOY_OBJDUMP), then from each
# DLL laid there, until no new one comes. A DLL that folder does not hold is Windows' own
# (kernel32.dll, user32.dll and the like). CMake's GET_RUNTIME_DEPENDENCIES would do this, but it
# lowercases the names it looks for, which a Linux file system then does not find.
set(folder "${CMAKE_INSTALL_PREFIX}")
# The folder's DLLs, and beside them their names in lower case, as Windows compares them.
file(GLOB available RELATIVE "${LUMORA_DEPLOY_QT_BIN}" "${LUMORA_DEPLOY_QT_BIN}/*.dll")
string(TOLOWER "${available}" available_lower)
file(GLOB_RECURSE pending "${folder}/plugins/*.dll" "${folder}/qml/*.dll")
list(APPEND pending "${folder}/lumora.exe" "${folder}/lumora-window.exe")
set(deployed)
while(pending)
    list(POP_FRONT pending binary)
    execute_process(COMMAND "${LUMORA_DEPLOY_OBJDUMP}" -p "${binary}"
        OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${headers}")
    foreach(line IN LISTS lines)
        string(REPLACE "DLL Name: " "" name "${line}")
        string(TOLOWER "${name}" wanted)
        list(FIND available_lower "${wanted}" index)
        if(index EQUAL -1)
            continue()
        endif()
        list(GET available ${index} dll)
        list(FIND deployed "${dll}" seen)
        if(seen EQUAL -1)
            list(APPEND deployed "${dll}")
            file(INSTALL "${LUMORA_DEPLOY_QT_BIN}/${dll}" DESTINATION "${folder}")
            list(APPEND pending "${folder}/${dll}")
        endif()
    endforeach()
endwhile()
list(LENGTH deployed count)
message(STATUS "Deployed ${count} DLLs beside the programs")
