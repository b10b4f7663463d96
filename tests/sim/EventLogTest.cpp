// The log's line format, which other tools parse to compare the bytes on the cable with what
// the updater wrote.
#include "EventLog.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using sim::EventLog;
using test_support::PrintTo;
using Bytes = std::vector<std::uint8_t>;

// A case makes one call on the log and names the line it must give, without the line end.
struct LineCase {
    const char* name;
    std::function<void(EventLog&)> write;
    std::string expected;
};

class EventLogLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(EventLogLines, writesOneFlushedLine)
{
    std::ostringstream out;
    EventLog log(&out);
    std::vector<std::string> heard;
    // The listener gets the same text as the stream but without the newline. Comparing with a list
    // of one also shows that it is called once per line.
    log.setListener([&heard](const std::string& line) { heard.push_back(line); });
    GetParam().write(log);
    EXPECT_EQ(out.str(), GetParam().expected + "\n");
    EXPECT_EQ(heard, std::vector<std::string>{GetParam().expected});
}

// The awkward values: 12.3456 rounds to 12.346, and -0.0004 must not appear as -0.000. Line feed
// and carriage return each become one space, so an event text cannot split a line for the tools
// that parse it.
INSTANTIATE_TEST_SUITE_P(
    Sim, EventLogLines,
    ::testing::Values(
        LineCase{"received",
                 [](EventLog& log) {
                     log.received(1.5, Bytes{0x78, 0x87, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00});
                 },
                 "1.500 RX 8 788700ff00000000"},
        LineCase{"sentHexIsLowercaseWithLeadingZeros",
                 [](EventLog& log) {
                     // 0x06 and 0x0A need their leading zero: without it the digits could not be
                     // split back into bytes.
                     log.sent(0.25, Bytes{0x06, 0x0A, 0xCC, 0xFF, 0x00});
                 },
                 "0.250 TX 5 060accff00"},
        LineCase{"eventRoundsToMilliseconds",
                 [](EventLog& log) { log.event(12.3456, "frame CmdIdentify"); },
                 "12.346 EV frame CmdIdentify"},
        LineCase{"longRunsKeepThreeDecimals", [](EventLog& log) { log.event(3600.0, "flashing"); },
                 "3600.000 EV flashing"},
        LineCase{"clockBeforeTheStartReadsZero",
                 [](EventLog& log) { log.event(-0.0004, "plugged"); }, "0.000 EV plugged"},
        LineCase{"eventStaysOnOneLine", [](EventLog& log) { log.event(2, "bad\nframe\r"); },
                 "2.000 EV bad frame "}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(SimEventLog, everyByteValueHasTwoDigits)
{
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i);
    const std::string hex = sim::HexBytes(all);
    // Two digits for each of 256 bytes; the loop relies on this to find byte i at position 2 * i.
    ASSERT_EQ(hex.size(), 512u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        unsigned value = 0;
        // Reads the digits back as a number, so the expected text is not computed by the same
        // method that is being tested.
        std::istringstream(hex.substr(2 * i, 2)) >> std::hex >> value;
        ASSERT_EQ(value, i) << hex.substr(2 * i, 2);
    }
    // Reading hex accepts capitals too, so lowercase and the absence of separators need their own
    // check.
    EXPECT_EQ(hex.find_first_of("ABCDEF "), std::string::npos);
}

TEST(SimEventLog, linesFollowEachOtherInOrder)
{
    std::ostringstream out;
    // No listener is set here, so the log also has to work without one.
    EventLog log(&out);
    log.event(0, "connected");
    log.received(0.1, Bytes{0x01});
    log.sent(0.2, Bytes{0x02});
    EXPECT_EQ(out.str(), "0.000 EV connected\n0.100 RX 1 01\n0.200 TX 1 02\n");
}

} // namespace
