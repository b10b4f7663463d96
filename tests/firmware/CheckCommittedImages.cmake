# Runs the make-image lines documented in firmware/README.md into a scratch folder and compares
# the results with the committed images, so neither the files, the tool nor the README can drift
# apart unnoticed.
#
#   cmake -DMAKE_IMAGE=<tool> -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -P CheckCommittedImages.cmake
#
# MAKE_IMAGE may be a command of several words joined by '|' (an emulator, then the tool).
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" make_image "${MAKE_IMAGE}")

set(readme ${SOURCE_DIR}/firmware/README.md)
file(STRINGS ${readme} commands REGEX "^[^ `]*make-image --")
set(checked)
foreach(command IN LISTS commands)
    string(REGEX MATCH "make-image (--.*)$" _ "${command}")
    set(args "${CMAKE_MATCH_1}")
    if(NOT args MATCHES "--out ([^ ]+)")
        message(FATAL_ERROR "README command without --out: ${command}")
    endif()
    set(committed ${CMAKE_MATCH_1})
    get_filename_component(name ${committed} NAME)
    string(REPLACE "--out ${committed}" "--out ${WORK_DIR}/${name}" args "${args}")
    separate_arguments(argv UNIX_COMMAND "${args}")

    file(REMOVE ${WORK_DIR}/${name})
    execute_process(COMMAND ${make_image} ${argv} RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "make-image ${args} failed (${rc}): ${err}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
        ${SOURCE_DIR}/${committed} ${WORK_DIR}/${name} RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "${committed} is not what the README's command makes: ${command}")
    endif()
    list(APPEND checked ${committed})
endforeach()

list(SORT checked)
if(NOT checked STREQUAL "firmware/display.bin;firmware/main.bin")
    message(FATAL_ERROR "README should make firmware/main.bin and firmware/display.bin once "
        "each; it makes: ${checked}")
endif()
message(STATUS "Checked ${checked}")
