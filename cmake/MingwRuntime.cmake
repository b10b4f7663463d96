# The compiler's runtime DLLs that a program linked to the shared mingw-w64 runtime (and Qt's
# DLLs) import: from Debian's mingw-w64 packages, found where this compiler links them from.
#   VIRERORA_MINGW_RUNTIME_DLLS   their full paths
#   VIRERORA_MINGW_RUNTIME_DIRS   the folders that hold them
set(VIRERORA_MINGW_RUNTIME_DLLS "")
set(VIRERORA_MINGW_RUNTIME_DIRS "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    get_filename_component(path ${path} REALPATH)
    get_filename_component(dir ${path} DIRECTORY)
    list(APPEND VIRERORA_MINGW_RUNTIME_DLLS ${path})
    list(APPEND VIRERORA_MINGW_RUNTIME_DIRS ${dir})
endforeach()
list(REMOVE_DUPLICATES VIRERORA_MINGW_RUNTIME_DIRS)
