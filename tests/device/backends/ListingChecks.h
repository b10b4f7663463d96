// The listing requests the USB layer never makes. The libftdi1 backend and the virtual cable
// share their decoding, and each backend's tests hold it to refusing these.
#pragma once

#include "FtdiDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

inline void ExpectUnaskedListingsRefused(ftdi::Driver& driver)
{
    std::uint32_t count = 0;
    std::array<char, ftdi::DescriptionCapacity> description{};
    EXPECT_EQ(driver.listDevices(nullptr, nullptr, ftdi::ListNumberOnly), ftdi::InvalidParameter);
    EXPECT_EQ(driver.listDevices(nullptr, nullptr, ftdi::ListByIndex | ftdi::OpenByDescription),
              ftdi::InvalidParameter);
    EXPECT_EQ(driver.listDevices(&count, description.data(), ftdi::ListByIndex | 1u),
              ftdi::InvalidParameter); // by serial number
    EXPECT_EQ(driver.listDevices(&count, nullptr, 0), ftdi::InvalidParameter);
}
