// Whether the images may go to the device that answered: what the main image requires, the
// verdict on a record against it, and the whole exchange with a device as the wizard runs it.
#include "DeviceIdentity.h"
#include "FirmwareImage.h"

#include "Bytes.h"
#include "CaseName.h"
#include "DeviceFixture.h"
#include "FileBytes.h"
#include "IoError.h"
#include "VirtualClockPump.h"

#include <fstream>
#include <iterator>

using Call = FakeFtdiDriver::Call;

namespace {

using test_support::PrintTo;

// A main image that is nothing but its header, every byte around the fields set to something
// else: model 11111 (0x2B67) low byte first at 25, lowest flash-update program 120 at 35,
// submodel 3 at 36. Unlike the compiled-in image (4410, 103, 1), so a verdict taken against
// that one shows.
Bytes Header()
{
    Bytes header(37);
    for (std::size_t i = 0; i < header.size(); ++i)
        header[i] = static_cast<std::uint8_t>(0xA0 + i);
    header[25] = 0x67;
    header[26] = 0x2B;
    header[35] = 120;
    header[36] = 3;
    return header;
}

const Bytes LeadIn = {0x78, 0x87, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};
const Bytes Identify = {0x78, 0x87, 0x09, 0xF6, 0x00, 0x00, 0x00, 0x00};

DeviceInfoRecord Record(std::uint16_t model, std::uint8_t firmware, std::uint8_t submodel)
{
    DeviceInfoRecord record;
    record.Model = model;
    record.FirmwareVersion = firmware;
    record.Submodel = submodel;
    return record;
}

struct VerdictCase {
    const char* name;
    DeviceInfoRecord record;
    IdentityVerdict verdict;
};

struct DeviceFields {
    std::uint16_t model;
    std::uint16_t serial;
    std::uint16_t mainVersion;
    std::uint16_t displayVersion;
    std::uint8_t submodel;
    std::uint8_t firmware;
};

// Two bytes before the marker, then the record: model, serial, three unused, main and display
// versions, submodel, flash-update program, three unused; two-byte fields high byte first.
Bytes Answer(const DeviceFields& d)
{
    Bytes answer{0x00, 0x42, 0xCC};
    const auto put = [&answer](std::uint16_t field) {
        answer.push_back(static_cast<std::uint8_t>(field >> 8));
        answer.push_back(static_cast<std::uint8_t>(field & 0xFF));
    };
    put(d.model);
    put(d.serial);
    Append(answer, Bytes{0x11, 0x22, 0x33});
    put(d.mainVersion);
    put(d.displayVersion);
    Append(answer, Bytes{d.submodel, d.firmware, 0x44, 0x55, 0x66});
    return answer;
}

struct AnswerCase {
    const char* name;
    DeviceFields device;
    IdentityVerdict verdict;
};

struct Exchanged {
    DeviceInfoRecord record;
    IdentityVerdict verdict;
};

// Asked, read, decoded and judged against `main`, in the wizard's order.
Exchanged ExchangeWith(MessagePump& pump, ReplyBuffer& reply, std::uint8_t& recordOffset,
                       const FirmwareImage& main)
{
    ReadDeviceIdentity(pump, reply, recordOffset);
    const DeviceInfoRecord record = DecodeDeviceInfo(reply, recordOffset);
    return {record, JudgeDeviceIdentity(record, RequirementsOf(main))};
}

struct UnreadableCase {
    const char* name;
    Bytes answer;  // sent in reply to the question
    int pollFails; // the queue query that finds the cable gone (0: none)
};

} // namespace

TEST(ImageRequirements, areTheModelFlashProgramAndSubmodelFromTheMainImagesHeader)
{
    const Bytes header = Header();
    const IdentityRequirements required = RequirementsOf({header, header.size(), 36});
    EXPECT_EQ(required.model, 11111);
    EXPECT_EQ(required.minFirmwareVersion, 120);
    EXPECT_EQ(required.submodel, 3);
}

class ImageVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ImageVerdict, judgesTheRecordAgainstTheImage)
{
    const Bytes header = Header();
    EXPECT_EQ(JudgeDeviceIdentity(GetParam().record, RequirementsOf({header, header.size(), 36})),
              GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    AgainstImage, ImageVerdict,
    ::testing::Values(
        VerdictCase{"fits", Record(11111, 120, 3), IdentityVerdict::Compatible},
        VerdictCase{"newerFlashProgram", Record(11111, 121, 3), IdentityVerdict::Compatible},
        VerdictCase{"flashProgramOneTooOld", Record(11111, 119, 3),
                    IdentityVerdict::FirmwareTooOld},
        VerdictCase{"otherSubmodel", Record(11111, 120, 1), IdentityVerdict::WrongSubmodel},
        VerdictCase{"modelWithItsBytesSwapped", Record(0x672B, 120, 3),
                    IdentityVerdict::WrongModel},
        VerdictCase{"theCompiledInImagesDevice", Record(4410, 103, 1),
                    IdentityVerdict::WrongModel}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return info.param.name; });

class ExchangeAgainstImage : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        followVirtualClock(clock);
        linkAsTheMonitorLeavesIt();
        // A whole record of another device, left over from before the question.
        fake->deliver({0xCC, 0x15, 0x9A, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x64, 0x03,
                       0x78, 0x00, 0x00, 0x00});
        fake->clearLog();
    }

    // The device answers the identify frame.
    void answerWith(const Bytes& answer)
    {
        fake->afterCall = [this, answer](const FakeFtdiDriver::Record& r) {
            if (r.call == Call::Write && r.bytes == Identify && !answer.empty())
                fake->deliver(answer);
        };
    }

    VirtualClock clock;
    VirtualClockPump pump{clock};
    const Bytes header = Header();
    const FirmwareImage main{header, header.size(), 36};
    ReplyBuffer reply{};
    std::uint8_t recordOffset = 99;
};

class Exchange : public ExchangeAgainstImage, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Exchange, asksReadsTheRecordAndJudgesItAgainstTheImageGiven)
{
    const AnswerCase& c = GetParam();
    const Bytes answer = Answer(c.device);
    answerWith(answer);

    const Exchanged exchange = ExchangeWith(pump, reply, recordOffset, main);

    EXPECT_EQ(fake->writes(), (std::vector<Bytes>{LeadIn, Identify}));
    EXPECT_EQ(exchange.record.Model, c.device.model);
    EXPECT_EQ(exchange.record.SerialNumber, c.device.serial);
    EXPECT_EQ(exchange.record.MainVersion, c.device.mainVersion);
    EXPECT_EQ(exchange.record.DisplayVersion, c.device.displayVersion);
    EXPECT_EQ(exchange.record.Submodel, c.device.submodel);
    EXPECT_EQ(exchange.record.FirmwareVersion, c.device.firmware);
    EXPECT_EQ(exchange.verdict, c.verdict);
    // The caller's buffer holds the record from the marker on.
    EXPECT_EQ(recordOffset, 0);
    EXPECT_EQ(Slice(reply, 0, 17), Slice(answer, 2, 19));
    EXPECT_EQ(ReadFileBytes("version.tmp"), answer) << "the raw answer";
}

INSTANTIATE_TEST_SUITE_P(
    AgainstImage, Exchange,
    ::testing::Values(
        AnswerCase{"compatible", {11111, 1234, 140, 200, 3, 120}, IdentityVerdict::Compatible},
        AnswerCase{"flashProgramTooOldWithItsDisplayDamaged",
                   {11111, 0xFFFE, 0x0102, 0x6789, 3, 119},
                   IdentityVerdict::FirmwareTooOld},
        AnswerCase{"otherSubmodel", {11111, 1, 140, 200, 1, 255}, IdentityVerdict::WrongSubmodel},
        // Would pass against the compiled-in image.
        AnswerCase{"otherModel", {4410, 1234, 140, 200, 1, 120}, IdentityVerdict::WrongModel}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

class UnreadableAnswer : public ExchangeAgainstImage,
                         public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableAnswer, throwsInsteadOfJudgingARecordThatWasNotThere)
{
    const UnreadableCase& c = GetParam();
    answerWith(c.answer);
    if (c.pollFails)
        fake->failCall(Call::GetQueueStatus, c.pollFails, {ftdi::IoError, 0});

    try {
        const Exchanged exchange = ExchangeWith(pump, reply, recordOffset, main);
        ADD_FAILURE() << "no error; verdict " << static_cast<int>(exchange.verdict);
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "Read beyond end of file");
    }
    EXPECT_EQ(fake->writes(), (std::vector<Bytes>{LeadIn, Identify})) << "the question went out";
}

INSTANTIATE_TEST_SUITE_P(
    AgainstImage, UnreadableAnswer,
    ::testing::Values(UnreadableCase{"silentUntilTheCableGoes", {}, 3},
                      UnreadableCase{"recordCutShort",
                                     {0xCC, 0x2B, 0x67, 0x04, 0xD2, 0x00, 0x00, 0x00, 0x00, 0x8C,
                                      0x00, 0xC8, 0x03},
                                     0},
                      UnreadableCase{"noMarker",
                                     {0x00, 0x42, 0x2B, 0x67, 0x04, 0xD2, 0x00, 0x00, 0x00, 0x00,
                                      0x8C, 0x00, 0xC8, 0x03, 0x78, 0x00, 0x00, 0x00},
                                     0},
                      // Too short to be kept, marker or not.
                      UnreadableCase{"onlyLineNoise", {0xCC, 0x2B, 0x67, 0x04, 0xD2}, 3}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });
