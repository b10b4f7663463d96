// What a device sends when asked who it is. Users link virerora_sim_core for its settings.
#pragma once

#include "Bytes.h"
#include "DeviceModel.h"
#include "FakeFtdiDriver.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>

// The record a device holds; the simulated device's settings say the same.
using DeviceSettings = sim::DeviceSettings;

// Two bytes of noise, the 0xCC marker, the 16-byte record with its two-byte fields big-endian,
// then three bytes more.
inline Bytes IdentityAnswer(const DeviceSettings& d)
{
    Bytes answer{0x00, 0x42, 0xCC};
    const auto put = [&](std::initializer_list<std::uint16_t> fields) {
        for (std::uint16_t field : fields) {
            answer.push_back(static_cast<std::uint8_t>(field >> 8));
            answer.push_back(static_cast<std::uint8_t>(field));
        }
    };
    put({d.model, d.serial});
    Append(answer, Bytes{0, 0, 0});
    put({d.mainVersion, d.displayVersion});
    Append(answer, Bytes{d.submodel, d.firmwareVersion, 0, 0, 0});
    return answer;
}

// The device answers the identify command the way a Virerora in "PC SETUP" does once FUNC is
// pressed.
inline void AnswerIdentityWhenAsked(FakeFtdiDriver& fake, const DeviceSettings& settings)
{
    fake.afterCall = [&fake, settings](const FakeFtdiDriver::Record& r) {
        if (r.call == FakeFtdiDriver::Call::Write && r.bytes == FrameBytes(0x09))
            fake.deliver(IdentityAnswer(settings));
    };
}

// Runs `work`, and `action` once in the first wait of what it does: `hook` is what the message
// pump calls at every pass of a wait. True when the work waited.
inline bool OnceWhileItWaits(std::function<void()>& hook, const std::function<void()>& work,
                             const std::function<void()>& action)
{
    bool ran = false;
    hook = [&] {
        if (!std::exchange(ran, true))
            action();
    };
    work();
    hook = nullptr;
    return ran;
}
