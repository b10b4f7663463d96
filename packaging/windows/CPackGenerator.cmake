# Read by CPack once for each generator: the portable zip is named apart from the installer.
if(CPACK_GENERATOR STREQUAL "ZIP")
    string(APPEND CPACK_PACKAGE_FILE_NAME "-portable")
endif()
