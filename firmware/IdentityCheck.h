// Whether the images may go to the device that answered: its record judged against what the
// main image requires.
#pragma once

#include "DeviceIdentity.h"
#include "FirmwareImage.h"
#include "MessagePump.h"

// The main image's model, lowest flash-update program version and submodel.
[[nodiscard]] IdentityRequirements RequirementsOf(const FirmwareImage& main);

[[nodiscard]] IdentityVerdict JudgeAgainstImage(const DeviceInfoRecord& record,
                                                const FirmwareImage& main);

struct IdentityExchange {
    DeviceInfoRecord record;
    IdentityVerdict verdict = IdentityVerdict::Compatible;
};

// The whole exchange and its verdict. Throws IoError like ReadDeviceIdentity when the answer
// cannot be read.
[[nodiscard]] IdentityExchange ExchangeIdentity(MessagePump& pump, ReplyBuffer& replyData,
                                                std::uint8_t& recordOffset,
                                                const FirmwareImage& main);
