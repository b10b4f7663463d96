// A fresh USB layer over a fake bridge, with every error box recorded instead of shown.
#pragma once

#include "D2XXUnit.h"
#include "FakeFtdiDriver.h"
#include "ScratchDirectory.h"
#include "VirtualClockPump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        D2XXUnit::ResetState();
        scratch = std::make_unique<ScratchDirectory>();
        fake = std::make_shared<FakeFtdiDriver>();
        boxes.clear();
        D2XXUnit::UseDriver(fake);
        D2XXUnit::SetErrorBoxPresenter([this](const std::string& text) { boxes.push_back(text); });
    }
    void TearDown() override
    {
        D2XXUnit::SetErrorBoxPresenter({});
        D2XXUnit::UseDriver(nullptr);
        D2XXUnit::ResetState();
        scratch.reset();
    }

    // The device plugged in and opened, both time-outs 500 ms and reporting off: the link as
    // the monitor's tick leaves it for the identity exchange and the transfer.
    void linkAsTheMonitorLeavesIt()
    {
        fake->plug();
        ASSERT_EQ(D2XXUnit::OpenFTDevice(), ftdi::Ok);
        D2XXUnit::SetFTDeviceTimeouts(500, 500);
        D2XXUnit::ReportErrors = false;
    }

    // The fake bridge's time-outs pass on this clock, without real waiting.
    void followVirtualClock(VirtualClock& clock)
    {
        fake->clock = [&clock] {
            return clock.now();
        };
        fake->block = [&clock](std::chrono::milliseconds ms) {
            clock.advance(ms);
        };
    }

    std::unique_ptr<ScratchDirectory> scratch;
    std::shared_ptr<FakeFtdiDriver> fake;
    std::vector<std::string> boxes;
};
