# Shared part of the mingw-w64 toolchains; the including file sets VIRERORA_MINGW_TRIPLET.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)

# The posix thread model gives the whole C++ standard library (std::thread and friends).
set(CMAKE_C_COMPILER ${VIRERORA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VIRERORA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VIRERORA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VIRERORA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime (libstdc++, libgcc, winpthread) goes into every program and DLL, so
# nothing depends on DLLs that neither Windows nor Wine has, and a DLL loaded by full path
# finds everything it needs. With Qt (mingw-w64-x86_64-qt.cmake) it is the other way round:
# Qt's DLLs import the shared runtime, and the program shares that one copy with them.
if(NOT VIRERORA_MINGW_SHARED_RUNTIME)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
    set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
endif()
