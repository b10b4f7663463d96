# Turns a firmware image file into a C++ source that defines it as a constant array, so the
# image is part of the program. Run with cmake -P at build time:
#
#   cmake -DINPUT=main.bin -DOUTPUT=MainImageData.cpp -DARRAY=MainImage -DSIZE_NAME=MainImageSize
#         -DHEADER=MainImage.h -DSIZE=48001 -DSEND_LENGTH=47522 -P EmbedImage.cmake
#
# The updater sends only the first SEND_LENGTH bytes and never checks an image, so the build
# refuses a file of the wrong size or with anything but zeros after the sent bytes.
cmake_minimum_required(VERSION 3.25)

foreach(var INPUT OUTPUT ARRAY SIZE_NAME HEADER SIZE SEND_LENGTH)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "EmbedImage.cmake: -D${var}=... is required")
    endif()
endforeach()
if(NOT SIZE MATCHES "^[0-9]+$" OR NOT SEND_LENGTH MATCHES "^[0-9]+$"
   OR SEND_LENGTH GREATER SIZE)
    message(FATAL_ERROR "EmbedImage.cmake: bad sizes SIZE=${SIZE} SEND_LENGTH=${SEND_LENGTH}")
endif()

if(NOT EXISTS "${INPUT}" OR IS_DIRECTORY "${INPUT}")
    message(FATAL_ERROR "Firmware image ${INPUT} does not exist")
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR actual_size "${hex_length} / 2")
if(NOT actual_size EQUAL SIZE)
    message(FATAL_ERROR
        "Firmware image ${INPUT} has the wrong size: expected ${SIZE} bytes, found ${actual_size}")
endif()

math(EXPR tail_start "${SEND_LENGTH} * 2")
string(SUBSTRING "${hex}" ${tail_start} -1 tail)
string(REGEX MATCH "^0*" zeros "${tail}")
string(LENGTH "${zeros}" zero_digits)
string(LENGTH "${tail}" tail_digits)
if(NOT zero_digits EQUAL tail_digits)
    math(EXPR offset "${SEND_LENGTH} + ${zero_digits} / 2")
    message(FATAL_ERROR
        "Firmware image ${INPUT} has a non-zero byte at offset ${offset}; every byte from the "
        "sent length ${SEND_LENGTH} to the end (${SIZE}) must be zero")
endif()

# Sixteen bytes to a line.
string(REPEAT "[0-9a-f]" 32 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" lines "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${lines}")
string(REGEX REPLACE "\n$" "" bytes "${bytes}")
string(REPLACE "\n" "\n    " bytes "${bytes}")

get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated from ${input_name} by EmbedImage.cmake; edit the image, not this file.
#include \"${HEADER}\"

static_assert(${SIZE} == ${SIZE_NAME}, \"${input_name} was embedded for another size\");

const std::array<std::uint8_t, ${SIZE_NAME}> ${ARRAY}{
    ${bytes}
};
")
