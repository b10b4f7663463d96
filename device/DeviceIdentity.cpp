/*
 * Asks the device who it is, captures the answer in a file, cuts the identity record out of it and
 * judges the record against given requirements. ReadDeviceIdentity runs the exchange and ends in
 * ReadRecordFromFile; the caller then passes the same buffer and offset to DecodeDeviceInfo, and
 * its result to JudgeDeviceIdentity. Failures of the file reach the caller as exceptions, a poor
 * match only as a verdict.
 */
#include "DeviceIdentity.h"

#include "CommandFrame.h"
#include "D2XXUnit.h"
#include "IoError.h"
#include "ReplyCapture.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Where each field starts in the record. Bytes 4-6 and 13-15 carry nothing the updater uses.
constexpr std::size_t ModelAt = 0;
constexpr std::size_t SerialNumberAt = 2;
constexpr std::size_t MainVersionAt = 7;
constexpr std::size_t DisplayVersionAt = 9;
constexpr std::size_t SubmodelAt = 11;
constexpr std::size_t FirmwareVersionAt = 12;

// The bytes 01 2C give 0x012C, which is 300. The caller keeps at + 1 inside the buffer.
std::uint16_t BigEndian(const ReplyBuffer& data, std::size_t at)
{
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

} // namespace

void ReadDeviceIdentity(MessagePump& pump, ReplyBuffer& replyData, std::uint8_t& recordOffset,
                        const std::string& fileName)
{
    // Normally refused, as the presence monitor holds the device open; the handle stays the
    // monitor's, and everything below goes over that link.
    D2XXUnit::OpenFTDevice();
    // Stays off after the return; a caller that wants error boxes again has to switch them on
    // itself.
    D2XXUnit::ReportErrors = false;
    // Has to come before the frames: bytes left from earlier traffic could hold a marker and be
    // taken for the answer, while a purge after sending could drop the answer itself.
    D2XXUnit::PurgeFTDeviceRx();
    SendCommand(CmdLeadIn, 0, 0);
    SendCommand(CmdIdentify, 0, 0);
    ReceiveToFile(fileName, pump);
    ReadRecordFromFile(fileName, replyData, recordOffset);
}

void ReadRecordFromFile(const std::string& fileName, ReplyBuffer& replyData,
                        std::uint8_t& recordOffset)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file)
        throw FileError("Cannot open", fileName, errno);
    auto next = [&]() -> std::uint8_t {
        // Kept as an int until EOF is ruled out; narrowed first, a data byte FF could no longer be
        // told from the end of the file.
        const int byte = std::fgetc(file.get());
        if (byte == EOF) {
            // fgetc returns EOF for a read error as well as for the end, and only ferror tells
            // them apart.
            if (std::ferror(file.get()))
                throw FileError("Cannot read", fileName, errno);
            throw IoError("Read beyond end of file");
        }
        return static_cast<std::uint8_t>(byte);
    };

    std::uint8_t byte = 0;
    // Skips whatever precedes the first marker. A file without one, or an empty one, leaves the
    // loop through the exception from next.
    do
        byte = next();
    while (byte != RecordMarker);
    replyData[0] = byte;
    recordOffset = 0;
    // A CC in here is ordinary data. If the file ends early, the exception leaves replyData partly
    // overwritten.
    for (std::size_t i = 1; i <= RecordSize; ++i)
        replyData[i] = next();
}

DeviceInfoRecord DecodeDeviceInfo(const ReplyBuffer& replyData, std::uint8_t recordOffset)
{
    // Steps over the marker: with offset 0 the model lies in bytes 1 and 2, and the firmware
    // version in byte 13.
    const std::size_t base = std::size_t{recordOffset} + 1;
    DeviceInfoRecord record;
    record.Model = BigEndian(replyData, base + ModelAt);
    record.SerialNumber = BigEndian(replyData, base + SerialNumberAt);
    record.MainVersion = BigEndian(replyData, base + MainVersionAt);
    record.DisplayVersion = BigEndian(replyData, base + DisplayVersionAt);
    record.Submodel = replyData[base + SubmodelAt];
    record.FirmwareVersion = replyData[base + FirmwareVersionAt];
    return record;
}

IdentityVerdict JudgeDeviceIdentity(const DeviceInfoRecord& record,
                                    const IdentityRequirements& required)
{
    if (record.Model != required.model)
        return IdentityVerdict::WrongModel;
    // A version equal to the minimum passes.
    if (record.FirmwareVersion < required.minFirmwareVersion)
        return IdentityVerdict::FirmwareTooOld;
    if (record.Submodel != required.submodel)
        return IdentityVerdict::WrongSubmodel;
    return IdentityVerdict::Compatible;
}

const char* VerdictName(IdentityVerdict verdict)
{
    switch (verdict) {
    case IdentityVerdict::Compatible: return "compatible";
    case IdentityVerdict::FirmwareTooOld: return "flash-update program too old";
    case IdentityVerdict::WrongSubmodel: return "wrong submodel";
    case IdentityVerdict::WrongModel: return "wrong model";
    }
    return "?";
}
