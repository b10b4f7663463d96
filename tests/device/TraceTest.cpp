// The support trace's lines: formatted as C99 says on every platform (on Windows the C library's
// own printf knows no %zu), and nothing at all while a channel is off.
#include "Trace.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<trace::Channel, std::string>> lines;

void Collect(trace::Channel channel, const std::string& line)
{
    lines.emplace_back(channel, line);
}

class TraceLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        lines.clear();
        trace::SetSink(Collect);
    }
    void TearDown() override
    {
        trace::Enable(trace::Channel::Usb, false);
        trace::Enable(trace::Channel::Transfer, false);
        trace::SetSink(nullptr);
    }
};

TEST_F(TraceLines, areFormattedAsC99SaysOnEveryPlatform)
{
    trace::Enable(trace::Channel::Transfer, true);
    const std::size_t bytes = 71280;
    const unsigned written = 32768;
    VIRERORA_TRACE(Transfer, "image: %u of %zu bytes written in %.1f ms%s", written, bytes, 1987.26,
                   ", fell short");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, trace::Channel::Transfer);
    EXPECT_EQ(lines[0].second, "image: 32768 of 71280 bytes written in 1987.3 ms, fell short");
}

TEST_F(TraceLines, aChannelThatIsOffWritesNothingAndEvaluatesNothing)
{
    trace::Enable(trace::Channel::Usb, true);
    int evaluated = 0;
    VIRERORA_TRACE(Transfer, "%d", ++evaluated);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(evaluated, 0);

    trace::SetSink(nullptr);
    VIRERORA_TRACE(Usb, "%d", ++evaluated);
    EXPECT_EQ(evaluated, 0) << "without a sink every channel is off";
}

} // namespace
