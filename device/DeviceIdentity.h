// The identity exchange, all of it: the frames that ask the device who it is, the capture of
// its answer into "version.tmp", the 16-byte record after the first 0xCC and the verdict on it.
// The wizard runs ReadDeviceIdentity, its own ShowDeviceIdentity and JudgeDeviceIdentity in one
// press; the requirements come from the main image's header (RequirementsOf).
#pragma once

#include "D2XXUnit.h"
#include "MessagePump.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// Two-byte fields are big-endian; versions are in hundredths.
struct DeviceInfoRecord {
    std::uint16_t Model = 0;
    std::uint16_t SerialNumber = 0;
    std::uint16_t MainVersion = 0;
    std::uint16_t DisplayVersion = 0;
    std::uint8_t Submodel = 0;
    // The version of the device's flash-update program, never of an image.
    std::uint8_t FirmwareVersion = 0;
};

inline constexpr std::uint8_t RecordMarker = 0xCC;
inline constexpr std::size_t RecordSize = 16;
// A display version the device reports when its display unit's program is damaged.
inline constexpr std::uint16_t CorruptDisplayVersion = 0x6789;
inline constexpr const char* IdentityFileName = "version.tmp";

// As large as what one read of the capture can bring.
using ReplyBuffer = std::array<std::uint8_t, D2XXUnit::BufferSize>;

// FirmwareTooOld: the device's flash-update program is older than the main image requires.
enum class IdentityVerdict { Compatible, FirmwareTooOld, WrongSubmodel, WrongModel };

// What the main image requires of the device.
struct IdentityRequirements {
    std::uint16_t model = 0;
    std::uint8_t minFirmwareVersion = 0;
    std::uint8_t submodel = 0;
};

// Record byte n is ReplyData[RecordOffset + 1 + n].
[[nodiscard]] DeviceInfoRecord DecodeDeviceInfo(const ReplyBuffer& replyData,
                                                std::uint8_t recordOffset);

// The first test that applies decides: model, then flash-update program, then submodel.
[[nodiscard]] IdentityVerdict JudgeDeviceIdentity(const DeviceInfoRecord& record,
                                                  const IdentityRequirements& required);

// The verdict in a few words, for traces and logs.
[[nodiscard]] const char* VerdictName(IdentityVerdict verdict);

// Reads the captured answer: skips to the first 0xCC, stores it in ReplyData[0] and the next
// 16 bytes in ReplyData[1..16], and sets RecordOffset to 0. Throws IoError "Read beyond end of
// file" when the file ends first, and IoError for any other file failure.
void ReadRecordFromFile(const std::string& fileName, ReplyBuffer& replyData,
                        std::uint8_t& recordOffset);

// Asks and reads: open (over the monitor's link), error boxes off, receive purge, lead-in and
// identify frames, capture into "version.tmp", and the record read from it into ReplyData.
// DecodeDeviceInfo then gives its fields.
void ReadDeviceIdentity(MessagePump& pump, ReplyBuffer& replyData, std::uint8_t& recordOffset,
                        const std::string& fileName = IdentityFileName);
