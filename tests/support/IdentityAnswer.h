// What a device sends when asked who it is. Users link virerora_sim_core for its settings.
#pragma once

#include "Bytes.h"
#include "DeviceModel.h"

#include <cstdint>
#include <initializer_list>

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
