// Command frames on the wire.
#include "CommandFrame.h"

#include "DeviceFixture.h"

using Bytes = std::vector<std::uint8_t>;

TEST(CommandFrame, argumentsTravelHighByteFirst)
{
    const CommandFrame frame = MakeCommandFrame(1, 258, 772);
    EXPECT_EQ(Bytes(frame.begin(), frame.end()),
              (Bytes{0x78, 0x87, 0x01, 0xFE, 0x01, 0x02, 0x03, 0x04}));
}

class SentCommands : public DeviceFixture {};

TEST_F(SentCommands, theFiveCommandsGoOutAsOneEightByteWriteEach)
{
    fake->plug();
    D2XXUnit::OpenFTDevice();
    const std::pair<std::uint8_t, Bytes> cases[] = {
        {CmdLeadIn, {0x78, 0x87, 0x00, 0xFF, 0, 0, 0, 0}},
        {CmdIdentify, {0x78, 0x87, 0x09, 0xF6, 0, 0, 0, 0}},
        {CmdMainImage, {0x78, 0x87, 0x07, 0xF8, 0, 0, 0, 0}},
        {CmdDisplayImage, {0x78, 0x87, 0x08, 0xF7, 0, 0, 0, 0}},
        {CmdStartUpdate, {0x78, 0x87, 0x0A, 0xF5, 0, 0, 0, 0}},
    };
    for (const auto& [code, frame] : cases)
        SendCommand(code, 0, 0);
    const auto writes = fake->writes();
    ASSERT_EQ(writes.size(), std::size(cases));
    for (std::size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(writes[i], cases[i].second) << int(cases[i].first);
}
