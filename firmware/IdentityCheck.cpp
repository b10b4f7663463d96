/*
 * Reads a device's identity and judges it against the main image: the reply is decoded into a
 * record, which is then compared with requirements taken from the image's header.
 */
#include "IdentityCheck.h"

IdentityRequirements RequirementsOf(const FirmwareImage& main)
{
    return {ModelNumber(main), MinFirmwareVersion(main), SubmodelCode(main)};
}

IdentityVerdict JudgeAgainstImage(const DeviceInfoRecord& record, const FirmwareImage& main)
{
    return Judge(record, RequirementsOf(main));
}

IdentityExchange ExchangeIdentity(MessagePump& pump, ReplyBuffer& replyData,
                                  std::uint8_t& recordOffset, const FirmwareImage& main)
{
    // Comes first because the decoding works on this reply and offset.
    ReadDeviceIdentity(pump, replyData, recordOffset);
    IdentityExchange exchange;
    exchange.record = DecodeDeviceInfo(replyData, recordOffset);
    exchange.verdict = JudgeAgainstImage(exchange.record, main);
    return exchange;
}
