# Cross-built Windows programs run under Wine: CTest's tests, and the tools tests call.
# Each build tree has a Wine prefix of its own, made on first use.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        find_program(VIRERORA_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
        find_program(VIRERORA_WINE NAMES wine64 wine)
    else()
        find_program(VIRERORA_WINE NAMES wine)
    endif()
    if(VIRERORA_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh
            ${VIRERORA_WINE} ${CMAKE_BINARY_DIR}/wine-prefix)
    else()
        message(STATUS "No Wine found: the Windows tests are built but cannot run here")
    endif()
endif()
