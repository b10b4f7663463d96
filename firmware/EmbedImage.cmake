# Turns a firmware image file into a C++ source that defines it as a constant array, so the
# image is part of the program. Run with cmake -P at build time:
#
#   cmake -DINPUT=main.bin -DOUTPUT=MainImageData.cpp -DARRAY=MainImage -DSIZE_NAME=MainImageSize
#         -DSEND_LENGTH_NAME=MainSendLength -DHEADER=MainImage.h -DSIZE=48001 -DSEND_LENGTH=47522
#         -P EmbedImage.cmake
#
# The updater sends only the first SEND_LENGTH bytes, so the build refuses a file of the wrong
# size or with anything but zeros after the sent bytes. It also records the SHA-256 of the sent
# bytes as ARRAY followed by "Digest", which the updater checks before it sends anything.
cmake_minimum_required(VERSION 3.25)

foreach(var INPUT OUTPUT ARRAY SIZE_NAME SEND_LENGTH_NAME HEADER SIZE SEND_LENGTH)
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

# file(SHA256) hashes whole files only, so the sent bytes are copied out first; a ranged
# download of a file:// URL is the one way script mode has to write a binary prefix.
set(sent_file "${OUTPUT}.sent")
file(REMOVE "${sent_file}")
if(SEND_LENGTH EQUAL 0)
    file(WRITE "${sent_file}" "")
else()
    math(EXPR last_sent "${SEND_LENGTH} - 1")
    # A path is not yet a URL: these would end it or read as escapes.
    set(url "${INPUT}")
    foreach(char "%;%25" "#;%23" "?;%3F" " ;%20")
        list(GET char 0 plain)
        list(GET char 1 escaped)
        string(REPLACE "${plain}" "${escaped}" url "${url}")
    endforeach()
    file(DOWNLOAD "file://${url}" "${sent_file}"
        RANGE_START 0 RANGE_END ${last_sent} STATUS copy_status)
    list(GET copy_status 0 copy_code)
    if(NOT copy_code EQUAL 0)
        message(FATAL_ERROR "Cannot copy the sent bytes of ${INPUT} to hash them: ${copy_status}")
    endif()
endif()
file(SIZE "${sent_file}" sent_size)
if(NOT sent_size EQUAL SEND_LENGTH)
    message(FATAL_ERROR "Copied ${sent_size} bytes of ${INPUT} to hash, not the ${SEND_LENGTH} "
        "it sends")
endif()
file(SHA256 "${sent_file}" digest)
file(REMOVE "${sent_file}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," digest_bytes "${digest}")
string(REGEX REPLACE ",$" "" digest_bytes "${digest_bytes}")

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
static_assert(${SEND_LENGTH} == ${SEND_LENGTH_NAME},
              \"${input_name}'s digest covers another length than the one sent\");

const std::array<std::uint8_t, ${SIZE_NAME}> ${ARRAY}{
    ${bytes}
};

// SHA-256 of the first ${SEND_LENGTH} bytes: ${digest}
const std::array<std::uint8_t, 32> ${ARRAY}Digest{
    ${digest_bytes}
};
")
