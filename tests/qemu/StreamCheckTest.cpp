// The judge of the QEMU runs must itself catch what it is there for: a changed byte, a pause
// cut short, a missing start frame, a device that read more than it should, a guest that
// claims more than it wrote, and a log that is no log.
#include "StreamCheck.h"

#include "Bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using streamcheck::Check;
using streamcheck::Scenario;

Bytes Pattern(std::size_t n, unsigned seed)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return bytes;
}

std::string HeaderVersion(const Bytes& image)
{
    const unsigned version = image[33] | image[34] << 8;
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", version / 100, version % 100);
    return text;
}

const Bytes MainFile = Pattern(48001, 1);
const Bytes DisplayFile = Pattern(25001, 2);

// A simulator log, written the way virerora-sim writes it.
class LogText {
public:
    void rx(double t, const Bytes& bytes, std::size_t chunk = 4096)
    {
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            const std::size_t n = std::min(chunk, bytes.size() - at);
            text_ += Time(t) + " RX " + std::to_string(n) + ' ';
            for (std::size_t i = at; i < at + n; ++i)
                text_ += Hex(bytes[i]);
            text_ += '\n';
            t += 0.1;
        }
    }
    void line(double t, const std::string& rest) { text_ += Time(t) + ' ' + rest + '\n'; }

    [[nodiscard]] streamcheck::SimLog parse() const
    {
        std::istringstream in(text_);
        streamcheck::SimLog log;
        EXPECT_EQ(streamcheck::ParseSimLog(in, log), "");
        return log;
    }

private:
    static std::string Time(double t)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", t);
        return text;
    }
    static std::string Hex(std::uint8_t byte)
    {
        char text[3];
        std::snprintf(text, sizeof text, "%02x", byte);
        return text;
    }
    std::string text_;
};

Bytes MainImage()
{
    return Slice(MainFile, 0, streamcheck::MainSendLength);
}

Bytes DisplayImage()
{
    return Slice(DisplayFile, 0, streamcheck::DisplaySendLength);
}

// A complete update as the device sees it; `pause` before each image.
LogText CompleteUpdate(double pause, const Bytes& main = MainImage(), bool startFrame = true)
{
    LogText log;
    log.line(0.5, "EV connected");
    log.rx(1.0, Join({FrameBytes(0), FrameBytes(9)}), 8);
    log.line(1.1, "TX 4 0656cc00");
    log.rx(3.0, Join({FrameBytes(0), FrameBytes(7)}));
    log.rx(3.0 + pause, main);
    log.line(6.0, "EV main image complete: 47522 bytes, valid, version 1.51");
    log.rx(7.0, Join({FrameBytes(0), FrameBytes(8)}));
    log.rx(7.0 + pause, DisplayImage());
    log.line(12.0, "EV display image complete: 23762 bytes, valid, version 2.13");
    if (startFrame) {
        log.rx(12.5, Join({FrameBytes(0), FrameBytes(10)}));
        log.line(12.5, "EV flashing for 0.500 s");
        log.line(13.0, "EV flashed: main version " + HeaderVersion(MainFile) +
                           ", display version " + HeaderVersion(DisplayFile) + "; switched off");
    }
    return log;
}

streamcheck::Report Judge(const LogText& log, Scenario scenario,
                          std::optional<std::uint32_t> guestTotal = std::nullopt)
{
    return Check(log.parse(), scenario, {MainFile, DisplayFile}, guestTotal);
}

std::string Failures(const streamcheck::Report& report)
{
    std::string all;
    for (const auto& line : report.failed)
        all += line + "\n";
    return all;
}

TEST(StreamCheck, shouldPassAnExactUpdateAndMeasureIt)
{
    const auto report = Judge(CompleteUpdate(2.0), Scenario::Complete);
    EXPECT_TRUE(report.ok()) << Failures(report);
    ASSERT_EQ(report.measured.size(), 4u);
    EXPECT_EQ(report.measured[0], "pause before the main image: 2.000 s");
    // 12 chunks of the main image, 0.1 s apart.
    EXPECT_EQ(report.measured[2], "main image: 47522 bytes in 1.100 s, 42.2 KiB/s");
}

TEST(StreamCheck, shouldFindOneChangedImageByte)
{
    Bytes main = MainImage();
    main[30000] ^= 0x01;
    const auto report = Judge(CompleteUpdate(2.0, main), Scenario::Complete);
    EXPECT_FALSE(report.ok());
    EXPECT_NE(Failures(report).find("first difference at offset 30032"), std::string::npos)
        << Failures(report);
}

TEST(StreamCheck, shouldFailAPauseCutShortAndAMissingStartFrame)
{
    EXPECT_NE(Failures(Judge(CompleteUpdate(1.9), Scenario::Complete))
                  .find("pause before the main image 1.900 s"),
              std::string::npos);
    EXPECT_NE(Failures(Judge(CompleteUpdate(2.0, MainImage(), false), Scenario::Complete))
                  .find("expected 71348"),
              std::string::npos);
}

TEST(StreamCheck, shouldFailARefusedDeviceThatReadMore)
{
    LogText onlyIdentity;
    onlyIdentity.rx(1.0, Join({FrameBytes(0), FrameBytes(9)}));
    onlyIdentity.line(1.1, "TX 2 06cc");
    EXPECT_TRUE(Judge(onlyIdentity, Scenario::Refused).ok());

    LogText more = onlyIdentity;
    more.rx(3.0, Join({FrameBytes(0), FrameBytes(7)}));
    EXPECT_FALSE(Judge(more, Scenario::Refused).ok());
}

TEST(StreamCheck, shouldHoldAFailedTransferToWhatTheDeviceRead)
{
    const Bytes main = MainImage();
    const Bytes half(main.begin(), main.begin() + 23761);
    LogText pulled;
    pulled.rx(1.0, Join({FrameBytes(0), FrameBytes(9)}));
    pulled.line(1.1, "TX 2 06cc");
    pulled.rx(3.0, Join({FrameBytes(0), FrameBytes(7)}));
    pulled.rx(5.0, half);
    pulled.line(6.0, "EV fault unplug-main: cable pulled after 23761 main image bytes");
    pulled.line(6.0, "EV main image incomplete: 23761 of 47522 bytes (cable pulled)");

    EXPECT_TRUE(Judge(pulled, Scenario::UnplugMain, 24576).ok());
    // A chip that went on taking bytes after the cable came out.
    EXPECT_TRUE(Judge(pulled, Scenario::UnplugMain, 47522).ok());
    // Fewer bytes than the device read cannot be what went out.
    EXPECT_FALSE(Judge(pulled, Scenario::UnplugMain, 20480).ok());
    // Both images are no failure.
    EXPECT_FALSE(Judge(pulled, Scenario::UnplugMain, 71284).ok());
    EXPECT_FALSE(Judge(pulled, Scenario::UnplugMain).ok());
}

TEST(StreamCheck, shouldRejectALineThatIsNoLogLine)
{
    for (const char* text :
         {"1.000 RX 3 7887\n", "1.000 RX 2 78zz\n", "hello\n", "1.0 XX 1 00\n"}) {
        std::istringstream in(text);
        streamcheck::SimLog log;
        EXPECT_NE(streamcheck::ParseSimLog(in, log), "") << text;
    }
}

} // namespace
