# 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686), where FTDI's library uses the
# stdcall convention.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VIRERORA_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
