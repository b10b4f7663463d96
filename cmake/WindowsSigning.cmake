# Authenticode signing of the Windows program, its uninstaller and its installer with
# osslsigncode, when a code-signing certificate is supplied. The settings come from the
# environment variables of the same names at configure time (they win over the cache, so a new
# certificate needs no cache edit) or from -D. Only file names are kept: the password stays in
# its file, which osslsigncode reads itself.
macro(_virerora_sign_setting name type doc)
    if(DEFINED ENV{${name}})
        set(${name} "$ENV{${name}}" CACHE ${type} "${doc}" FORCE)
    else()
        set(${name} "" CACHE ${type} "${doc}")
    endif()
endmacro()
_virerora_sign_setting(VIRERORA_SIGN_PKCS12 FILEPATH
    "The code-signing certificate and its key (PKCS#12); empty: unsigned")
_virerora_sign_setting(VIRERORA_SIGN_PASSWORD_FILE FILEPATH
    "The file that holds the PKCS#12's password")
_virerora_sign_setting(VIRERORA_SIGN_TIMESTAMP_URL STRING
    "An RFC 3161 time-stamp server (needs the network); empty: no time stamp")
_virerora_sign_setting(VIRERORA_SIGN_CA_FILE FILEPATH
    "The CA certificates the signature test verifies against; empty: osslsigncode's default")

if(VIRERORA_SIGN_PKCS12)
    find_program(VIRERORA_OSSLSIGNCODE osslsigncode)
    if(NOT VIRERORA_OSSLSIGNCODE)
        message(FATAL_ERROR "Signing asked for (VIRERORA_SIGN_PKCS12), but osslsigncode is not "
            "installed (package osslsigncode)")
    endif()
    foreach(_file VIRERORA_SIGN_PKCS12 VIRERORA_SIGN_PASSWORD_FILE)
        if(NOT EXISTS "${${_file}}")
            message(FATAL_ERROR "Signing asked for, but ${_file} names no file: '${${_file}}'. "
                "Name the file's current place, or configure with VIRERORA_SIGN_PKCS12= (empty) "
                "for an unsigned build")
        endif()
    endforeach()
    set(VIRERORA_SIGN_COMMAND ${PROJECT_SOURCE_DIR}/packaging/windows/sign.sh
        ${VIRERORA_OSSLSIGNCODE} ${VIRERORA_SIGN_PKCS12} ${VIRERORA_SIGN_PASSWORD_FILE}
        "${VIRERORA_SIGN_TIMESTAMP_URL}")
    if(VIRERORA_SIGN_TIMESTAMP_URL)
        set(_stamp "time-stamped by ${VIRERORA_SIGN_TIMESTAMP_URL}")
    else()
        set(_stamp "not time-stamped: the signatures end with the certificate")
    endif()
    message(STATUS "Signing the Windows program, uninstaller and installer with "
        "${VIRERORA_SIGN_PKCS12} (${_stamp})")
else()
    set(VIRERORA_SIGN_COMMAND "")
    message(NOTICE "UNSIGNED: the Windows program, uninstaller and installer will not be signed "
        "(no VIRERORA_SIGN_PKCS12; see docs/windows.md)")
endif()
