// Any capture file must give either the record after the first 0xCC or "Read beyond end of
// file", and must never touch ReplyData beyond index 16.
#include "DeviceIdentity.h"
#include "FuzzSupport.h"
#include "IoError.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Varies with the index, so a stray write of a typical value is still noticed.
std::uint8_t Canary(std::size_t index)
{
    return static_cast<std::uint8_t>(0xA5 ^ index ^ (index >> 8));
}

std::uint16_t BigEndian(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// The requirements come from the input too, so every verdict is reachable.
void CheckVerdict(const DeviceInfoRecord& record, const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return;
    const std::uint8_t* tail = data + size - 4;
    IdentityRequirements required;
    required.model = BigEndian(tail);
    required.minFirmwareVersion = tail[2];
    required.submodel = tail[3];
    const IdentityVerdict verdict = JudgeDeviceIdentity(record, required);
    if (record.Model != required.model)
        FUZZ_CHECK(verdict == IdentityVerdict::WrongModel);
    else if (record.FirmwareVersion < required.minFirmwareVersion)
        FUZZ_CHECK(verdict == IdentityVerdict::FirmwareTooOld);
    else if (record.Submodel == required.submodel)
        FUZZ_CHECK(verdict == IdentityVerdict::Compatible);
    else
        FUZZ_CHECK(verdict == IdentityVerdict::WrongSubmodel);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile file("identity");
    file.write(data, size);

    // On the heap, so ASan's redzone follows index 32767 directly.
    auto reply = std::make_unique<ReplyBuffer>();
    for (std::size_t i = 0; i < reply->size(); ++i)
        (*reply)[i] = Canary(i);
    std::uint8_t recordOffset = 0x5A;

    const std::uint8_t* end = data + size;
    const std::uint8_t* marker = std::find(data, end, RecordMarker);
    const bool complete = marker != end && static_cast<std::size_t>(end - marker) > RecordSize;

    std::optional<std::string> error;
    try {
        ReadRecordFromFile(file.path(), *reply, recordOffset);
    } catch (const IoError& e) {
        error = e.what();
    }

    for (std::size_t i = RecordSize + 1; i < reply->size(); ++i)
        FUZZ_CHECK((*reply)[i] == Canary(i));

    if (!complete) {
        FUZZ_CHECK(error && *error == "Read beyond end of file");
        // Part of a record may have landed, but only bytes of the file, in their places.
        const std::size_t available = marker == end ? 0 : static_cast<std::size_t>(end - marker);
        for (std::size_t i = 0; i <= RecordSize; ++i)
            FUZZ_CHECK((*reply)[i] == Canary(i) || (i < available && (*reply)[i] == marker[i]));
        return 0;
    }

    FUZZ_CHECK(!error);
    FUZZ_CHECK(recordOffset == 0);
    FUZZ_CHECK((*reply)[0] == RecordMarker);
    FUZZ_CHECK(std::memcmp(reply->data(), marker, RecordSize + 1) == 0);

    const DeviceInfoRecord record = DecodeDeviceInfo(*reply, recordOffset);
    const std::uint8_t* bytes = marker + 1;
    FUZZ_CHECK(record.Model == BigEndian(bytes + 0));
    FUZZ_CHECK(record.SerialNumber == BigEndian(bytes + 2));
    FUZZ_CHECK(record.MainVersion == BigEndian(bytes + 7));
    FUZZ_CHECK(record.DisplayVersion == BigEndian(bytes + 9));
    FUZZ_CHECK(record.Submodel == bytes[11]);
    FUZZ_CHECK(record.FirmwareVersion == bytes[12]);
    CheckVerdict(record, data, size);
    return 0;
}
