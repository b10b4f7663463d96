# 64-bit Windows with Qt for mingw-w64 (scripts/windows-qt.sh makes it): Qt's own toolchain
# file, with mingw-w64-x86_64.cmake chained in. moc, uic, rcc and lrelease are the host's
# (QT_HOST_PATH, Debian's Qt of the same version).
#
# The Qt prefix: VIRERORA_QT_PREFIX (cache or environment), otherwise where the script puts it.
set(VIRERORA_QT_NAME qt-6.4.2-x86_64-w64-mingw32)
if(NOT VIRERORA_QT_PREFIX)
    if(DEFINED ENV{VIRERORA_QT_PREFIX})
        set(VIRERORA_QT_PREFIX $ENV{VIRERORA_QT_PREFIX})
    elseif(DEFINED ENV{VIRERORA_CACHE})
        set(VIRERORA_QT_PREFIX $ENV{VIRERORA_CACHE}/${VIRERORA_QT_NAME})
    else()
        set(VIRERORA_QT_PREFIX $ENV{HOME}/.cache/virerora/${VIRERORA_QT_NAME})
    endif()
endif()
if(NOT EXISTS ${VIRERORA_QT_PREFIX}/lib/cmake/Qt6/qt.toolchain.cmake)
    message(FATAL_ERROR "No Qt for mingw-w64 in ${VIRERORA_QT_PREFIX}: run scripts/windows-qt.sh "
        "(or set VIRERORA_QT_PREFIX)")
endif()
set(VIRERORA_QT_PREFIX ${VIRERORA_QT_PREFIX} CACHE PATH "Qt for x86_64-w64-mingw32")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VIRERORA_QT_PREFIX)

set(VIRERORA_MINGW_SHARED_RUNTIME ON)
set(QT_CHAINLOAD_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
include(${VIRERORA_QT_PREFIX}/lib/cmake/Qt6/qt.toolchain.cmake)
