// Reading the device's identity record from its captured answer, and the verdict on it.
#include "DeviceIdentity.h"

#include "CommandFrame.h"
#include "DeviceFixture.h"
#include "IoError.h"
#include "VirtualClockPump.h"

#include <filesystem>
#include <fstream>
#include <optional>

using Bytes = std::vector<std::uint8_t>;
using Call = FakeFtdiDriver::Call;

namespace {

const std::string File = "identity-test.tmp";

void WriteFile(const Bytes& bytes)
{
    std::ofstream out(File, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes Record16(std::uint8_t first)
{
    Bytes bytes(16);
    for (std::size_t i = 0; i < 16; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

class IdentityFile : public DeviceFixture {};

TEST_F(IdentityFile, theRecordIsTheSixteenBytesAfterTheFirstMarker)
{
    Bytes withMarkerInside = Record16(1);
    withMarkerInside[3] = 0xCC;
    const struct {
        const char* name;
        Bytes file;
        std::optional<Bytes> record; // nullopt: the read runs past the end
    } cases[] = {
        {"marker first", Join({{0xCC}, Record16(1)}), Record16(1)},
        {"leading bytes and trailing bytes", Join({{1, 2, 3}, {0xCC}, Record16(7), {9, 9}}),
         Record16(7)},
        {"a marker inside the record is data", Join({{0xCC}, withMarkerInside, {0xEE}}),
         withMarkerInside},
        {"fifteen bytes after the marker", Join({{0xCC}, Bytes(15, 1)}), std::nullopt},
        {"no marker", Bytes(40, 0x11), std::nullopt},
        {"empty file", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.file);
        ReplyBuffer reply{};
        std::uint8_t offset = 99;
        if (!c.record) {
            try {
                ReadRecordFromFile(File, reply, offset);
                ADD_FAILURE() << "no error";
            } catch (const IoError& error) {
                EXPECT_STREQ(error.what(), "Read beyond end of file");
            }
            continue;
        }
        ReadRecordFromFile(File, reply, offset);
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(reply[0], 0xCC);
        EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 17), *c.record);
        EXPECT_EQ(reply[17], 0) << "nothing past the record is stored";
    }
}

TEST_F(IdentityFile, aMissingFileIsAnIoErrorWithItsOwnMessage)
{
    ReplyBuffer reply{};
    std::uint8_t offset = 0;
    std::filesystem::remove("missing.tmp");
    try {
        ReadRecordFromFile("missing.tmp", reply, offset);
        ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.tmp"), std::string::npos);
    }
}

TEST(IdentityRecord, fieldsAreBigEndianAtTheirPlaces)
{
    ReplyBuffer reply{};
    const Bytes record{0x11, 0x3A, 0x04, 0xD2, 7, 7, 7, 0x00, 0x8C, 0x67, 0x89, 2, 103, 9, 9, 9};
    std::copy(record.begin(), record.end(), reply.begin() + 1);
    const DeviceInfoRecord r = DecodeDeviceInfo(reply, 0);
    EXPECT_EQ(r.Model, 4410);
    EXPECT_EQ(r.SerialNumber, 1234);
    EXPECT_EQ(r.MainVersion, 140);
    EXPECT_EQ(r.DisplayVersion, CorruptDisplayVersion);
    EXPECT_EQ(r.Submodel, 2);
    EXPECT_EQ(r.FirmwareVersion, 103);
}

TEST(IdentityVerdicts, theFirstTestThatAppliesDecides)
{
    const IdentityRequirements required{4410, 103, 1};
    const struct {
        const char* name;
        std::uint16_t model;
        std::uint8_t firmware;
        std::uint8_t submodel;
        IdentityVerdict verdict;
    } cases[] = {
        {"fits", 4410, 103, 1, IdentityVerdict::Compatible},
        {"newer flash program", 4410, 255, 1, IdentityVerdict::Compatible},
        {"old flash program", 4410, 102, 1, IdentityVerdict::FirmwareTooOld},
        {"no flash program", 4410, 0, 1, IdentityVerdict::FirmwareTooOld},
        {"wrong submodel", 4410, 103, 3, IdentityVerdict::WrongSubmodel},
        {"wrong submodel and old flash program", 4410, 50, 3, IdentityVerdict::FirmwareTooOld},
        {"wrong model", 5530, 103, 1, IdentityVerdict::WrongModel},
        {"wrong model and old flash program", 5530, 50, 3, IdentityVerdict::WrongModel},
    };
    for (const auto& c : cases) {
        DeviceInfoRecord record;
        record.Model = c.model;
        record.FirmwareVersion = c.firmware;
        record.Submodel = c.submodel;
        EXPECT_EQ(JudgeDeviceIdentity(record, required), c.verdict) << c.name;
    }
}

class IdentityExchange : public DeviceFixture {};

TEST_F(IdentityExchange, asksOverTheMonitorsLinkAndReadsTheAnswer)
{
    VirtualClock clock;
    VirtualClockPump pump(clock);
    fake->plug();
    D2XXUnit::OpenFTDevice(); // the monitor's link
    const ftdi::Handle link = D2XXUnit::FTHandle;
    D2XXUnit::SetFTDeviceTimeouts(500, 500);
    fake->deliver({0x55}); // stale byte, purged before asking
    fake->afterCall = [&](const FakeFtdiDriver::Record& r) {
        if (r.call == Call::Write && r.bytes.size() == 8 && r.bytes[2] == CmdIdentify)
            fake->deliver(Join({{1, 2}, {0xCC}, Record16(40)}));
    };
    D2XXUnit::ReportErrors = false; // as every monitor tick leaves it

    ReplyBuffer reply{};
    std::uint8_t offset = 7;
    ReadDeviceIdentity(pump, reply, offset, File);

    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 17), Record16(40));
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(D2XXUnit::FTHandle, link);
    EXPECT_TRUE(boxes.empty()) << "the refused second open shows nothing";
    const auto writes = fake->writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (Bytes{0x78, 0x87, 0x00, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(writes[1], (Bytes{0x78, 0x87, 0x09, 0xF6, 0, 0, 0, 0}));
}
