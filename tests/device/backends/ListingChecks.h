// What a listing past the last device gives. The libftdi1 backend and the virtual cable share
// the description's handling, and each backend's tests hold it to this.
#pragma once

#include "FtdiDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

inline void ExpectNothingDescribedPast(ftdi::Driver& driver, std::uint32_t devices)
{
    for (const std::uint32_t index :
         {devices, devices + 1, std::numeric_limits<std::uint32_t>::max()}) {
        std::string description = "stale";
        EXPECT_EQ(driver.describeDevice(index, description), ftdi::DeviceNotFound) << index;
        EXPECT_EQ(description, "") << index;
    }
}
