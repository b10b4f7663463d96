/*
 * Builds the byte stream a correct update must produce and holds a simulator log against it. Check
 * picks the expectations that belong to the scenario and sends each through one Checker, which
 * files it as passed or failed and also collects timings. A failed expectation does not stop the
 * ones after it; only images shorter than what is sent end the check early, before a stream is
 * built from them. ExpectedStream gives other callers the same bytes without that length check.
 */
#include "StreamCheck.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace streamcheck {

namespace {

// Written out byte by byte rather than built by the updater's own code, so a fault there
// cannot hide itself.
using Frame = std::array<std::uint8_t, 8>;
constexpr Frame LeadIn = {0x78, 0x87, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};
constexpr Frame Identify = {0x78, 0x87, 0x09, 0xF6, 0x00, 0x00, 0x00, 0x00};
constexpr Frame AnnounceMain = {0x78, 0x87, 0x07, 0xF8, 0x00, 0x00, 0x00, 0x00};
constexpr Frame AnnounceDisplay = {0x78, 0x87, 0x08, 0xF7, 0x00, 0x00, 0x00, 0x00};
constexpr Frame StartUpdate = {0x78, 0x87, 0x0A, 0xF5, 0x00, 0x00, 0x00, 0x00};
constexpr std::uint8_t RecordMarker = 0xCC;

using Bytes = std::vector<std::uint8_t>;

// Ties the header's offsets to the frames here: 32 + 47522 + 16 + 23762 + 16 = 71348.
static_assert(IdentityEnd == 2 * LeadIn.size() && StreamEnd == 71348);

void Append(Bytes& out, std::span<const std::uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Each frame with a meaning follows a lead-in, which makes the 16-byte steps between the offsets.
// Both images must hold at least their send length, since first() on a shorter span is undefined.
Bytes BuildStream(const Images& images)
{
    Bytes stream;
    for (const Frame& frame : {LeadIn, Identify, LeadIn, AnnounceMain})
        Append(stream, frame);
    Append(stream, images.main.first(MainSendLength));
    Append(stream, LeadIn);
    Append(stream, AnnounceDisplay);
    Append(stream, images.display.first(DisplaySendLength));
    Append(stream, LeadIn);
    Append(stream, StartUpdate);
    return stream;
}

// Cuts the text at 199 characters, so it suits short lines; the longer messages with Difference in
// them are joined as strings.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...)
{
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Where `got` leaves `want`: "identical", or the first differing offset and both lengths.
std::string Difference(std::span<const std::uint8_t> got, std::span<const std::uint8_t> want)
{
    // Stops at the end of the shorter side. Ten correct bytes out of 16 therefore give a first
    // difference at offset 10, with no byte pair, because one side has none there.
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (g == got.end() && w == want.end())
        return "identical, " + std::to_string(got.size()) + " bytes";
    std::string text = "read " + std::to_string(got.size()) + " bytes, expected " +
                       std::to_string(want.size()) + "; first difference at offset " +
                       std::to_string(g - got.begin());
    if (g != got.end() && w != want.end()) {
        char bytes[48];
        std::snprintf(bytes, sizeof bytes, " (read %02x, expected %02x)", *g, *w);
        text += bytes;
    }
    return text;
}

// The image header's version, little-endian hundredths at offset 33, as the device shows it.
std::string HeaderVersion(std::span<const std::uint8_t> image)
{
    // Needs 35 bytes, which Check's length test guarantees. Bytes 8C 00 give 140, shown as "1.40";
    // the two-digit remainder keeps 105 from reading as "1.5".
    const unsigned version = image[33] | image[34] << 8;
    return Format("%u.%02u", version / 100, version % 100);
}

// Gathers the results of one check. The log is held by reference and must outlive it.
struct Checker {
    const SimLog& log;
    Report report;

    // The text states what should hold and is the same in both lists, so under failed it reads as
    // the expectation that was missed.
    void expect(bool ok, std::string what)
    {
        (ok ? report.passed : report.failed).push_back(std::move(what));
    }

    // The time between the announcing frame's last byte and the image's first byte.
    void pause(const char* image, std::size_t imageStart)
    {
        // The first image byte has index imageStart, so a log of exactly that many bytes ends
        // before it and has no pause to measure.
        if (log.rx.size() <= imageStart) {
            expect(false, Format("the %s image's first byte arrived", image));
            return;
        }
        const double seconds = log.rxTime(imageStart) - log.rxTime(imageStart - 1);
        expect(seconds >= MinimumPauseSeconds,
               Format("pause before the %s image %.3f s, at least %.2f s", image, seconds,
                      MinimumPauseSeconds));
        // Recorded even when the pause was too short, so the figure is there to look at.
        report.measured.push_back(Format("pause before the %s image: %.3f s", image, seconds));
    }

    void throughput(const char* image, std::size_t begin, std::size_t end)
    {
        // A run cut short has fewer bytes than the image; the rate then covers those that came.
        // Fewer than two bytes span no time and are left out.
        end = std::min(end, log.rx.size());
        if (end <= begin + 1)
            return;
        const double seconds = log.rxTime(end - 1) - log.rxTime(begin);
        // For instance 47522 bytes in 4 s make 11.6 KiB/s; when all bytes share one time the rate
        // is given as 0.0.
        const double bytes = static_cast<double>(end - begin);
        report.measured.push_back(Format("%s image: %.0f bytes in %.3f s, %.1f KiB/s", image, bytes,
                                         seconds, seconds > 0 ? bytes / 1024.0 / seconds : 0.0));
    }

    // With wanted false the expectation is turned round: finding the text in the log is the
    // failure.
    void event(const std::string& part, bool wanted = true)
    {
        expect(log.hasEvent(part) == wanted,
               std::string(wanted ? "the simulator logged \"" : "the simulator never logged \"") +
                   part + "\"");
    }
};

} // namespace

std::vector<std::uint8_t> ExpectedStream(const Images& images)
{
    return BuildStream(images);
}

std::optional<Scenario> ScenarioFromName(const std::string& name)
{
    if (name == "complete")
        return Scenario::Complete;
    if (name == "refused")
        return Scenario::Refused;
    if (name == "unplug-main")
        return Scenario::UnplugMain;
    return std::nullopt;
}

Report Check(const SimLog& log, Scenario scenario, const Images& images,
             std::optional<std::uint32_t> guestTotal)
{
    Checker check{log, {}};
    if (images.main.size() < MainSendLength || images.display.size() < DisplaySendLength) {
        check.expect(false, "the image files hold at least what is sent");
        return check.report;
    }
    const Bytes expected = BuildStream(images);
    const std::span<const std::uint8_t> rx(log.rx);
    // The marker anywhere in what the device sent counts as its record; the rest of the record is
    // not looked at.
    const bool answered = std::find(log.tx.begin(), log.tx.end(), RecordMarker) != log.tx.end();

    switch (scenario) {
    case Scenario::Refused:
        // The length comes first, as this form of std::equal takes its length from rx alone. One
        // byte past the 16 is already a failure.
        check.expect(rx.size() == IdentityEnd && std::equal(rx.begin(), rx.end(), expected.begin()),
                     "the device read the identity exchange and nothing else: " +
                         Difference(rx, std::span(expected).first(IdentityEnd)));
        check.expect(answered, "the device sent its record");
        check.event("erase", false);
        break;

    case Scenario::Complete:
        // With both ends given, std::equal also compares the lengths, so a stream that is too
        // short or too long fails.
        check.expect(std::equal(rx.begin(), rx.end(), expected.begin(), expected.end()),
                     "the device read the whole update stream exactly: " +
                         Difference(rx, expected));
        check.expect(answered, "the device sent its record");
        check.pause("main", MainStart);
        check.pause("display", DisplayStart);
        check.event("main image complete: 47522 bytes, valid");
        check.event("display image complete: 23762 bytes, valid");
        check.event("flashing for");
        // The device reports the versions it found in the headers of the images it received.
        check.event("flashed: main version " + HeaderVersion(images.main) + ", display version " +
                    HeaderVersion(images.display));
        check.event("lost during", false);
        check.throughput("main", MainStart, MainEnd);
        check.throughput("display", DisplayStart, DisplayEnd);
        break;

    case Scenario::UnplugMain: {
        // The size test guards the comparison, which would otherwise run past the end of the
        // expected stream.
        const bool prefix =
            rx.size() <= StreamEnd && std::equal(rx.begin(), rx.end(), expected.begin());
        // The expected side is cut to the length read, so a correct prefix is reported as
        // identical and not as too short.
        check.expect(prefix, "what the device read is a prefix of the update stream: " +
                                 Difference(rx, std::span(expected).first(
                                                    std::min(rx.size(), expected.size()))));
        // Strict at both ends: 33 to 47553 bytes pass, so at least one image byte arrived and at
        // least one is missing.
        check.expect(rx.size() > MainStart && rx.size() < MainEnd,
                     "the stream ends inside the main image, after " + std::to_string(rx.size()) +
                         " bytes: no display image, no start frame");
        check.expect(answered, "the device sent its record");
        check.pause("main", MainStart);
        check.event("cable pulled");
        check.event("main image incomplete");
        // The count is what the chip took from USB. Until it notices that its serial side has
        // gone (QEMU's chip: the closed socket) it goes on taking bytes it cannot deliver, so
        // the count may exceed what the device read but never fall below it.
        const std::size_t mainRead = rx.size() > MainStart ? rx.size() - MainStart : 0;
        // A guest that reported no count fails here. With 40032 bytes read, 40000 belong to the
        // image, and any count from 40000 to 71283 passes.
        check.expect(guestTotal && *guestTotal >= mainRead &&
                         *guestTotal < MainSendLength + DisplaySendLength,
                     "the guest's failed transfer reported " +
                         (guestTotal ? std::to_string(*guestTotal) : std::string("no")) +
                         " bytes: at least the " + std::to_string(mainRead) +
                         " the device read, short of both images");
        // Guards the unsigned subtraction, which would wrap round for a smaller count. A count of
        // 41000 against 40000 read gives 1000.
        if (guestTotal && *guestTotal >= mainRead)
            check.report.measured.push_back("the chip took " +
                                            std::to_string(*guestTotal - mainRead) +
                                            " bytes the device never read");
        check.throughput("main (until the cable came out)", MainStart, MainEnd);
        break;
    }
    }
    return check.report;
}

bool ReadFile(const char* path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    // The iterators work on the buffer and leave the stream's state alone, so the result reflects
    // the opening: a file that cannot be opened gives false and empties bytes, while an empty file
    // gives true.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

} // namespace streamcheck
