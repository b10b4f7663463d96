// The transfer as the device sees it: what goes out, in what order, with which pauses, and
// where it stops when a write falls short.
#include "SendFirmware.h"

#include "Bytes.h"
#include "CaseName.h"
#include "DeviceFixture.h"
#include "ExpectedTransfer.h"
#include "ImageBuilder.h"
#include "VirtualClockPump.h"

#include <limits>
#include <set>

using Call = FakeFtdiDriver::Call;
using namespace std::chrono;

namespace {

using test_support::PrintTo;

// Small images keep the failures easy to place: the main one goes out as a full piece and a
// piece of 100, the display one as a single piece; neither sends its zero tail.
constexpr std::size_t MainSent = 32868;
// With these lengths a whole transfer is nine writes: lead-in, announcement and two pieces for the
// main image, lead-in, announcement and one piece for the display image, then lead-in and start
// command. The write numbers in the tests below depend on that order.
constexpr std::size_t DisplaySent = 600;

Bytes Image(std::size_t size, std::size_t sendLength, std::uint64_t seed)
{
    ImageBuilder builder;
    builder.size = size;
    builder.sendLength = sendLength;
    // The offset is set to the last byte sent, so it stays inside the sent part. sendLength must
    // be at least 1, or the unsigned subtraction wraps.
    builder.embeddedFirmwareOffset = sendLength - 1;
    builder.seed = seed;
    return builder.Build();
}

// The bytes held and the length to send are separate, so that a case can ask for more than the
// image has.
struct PieceCase {
    const char* name;
    std::size_t available; // bytes the image holds
    std::size_t sendLength;
    std::vector<std::uint32_t> pieces; // the count of each write
};

// The failure pairs the status a write returns with the count it reports, so a write can fall
// short with or without an error status.
struct ShortPieceCase {
    const char* name;
    std::size_t piece; // from 1
    FakeFtdiDriver::Failure failure;
    std::uint32_t added; // to the total
};

struct ShortWriteCase {
    const char* name;
    std::size_t write; // from 1, frames counted
    FakeFtdiDriver::Failure failure;
    std::uint32_t total;
    // True just for the cases whose failing write comes after the display image, numbers 8 and 9.
    bool imagesSent;
};

// The pause before an image is 1.9872 s; the pump waits in whole milliseconds.
const nanoseconds ShortestPause = microseconds(1987200);
// Both bounds are exclusive. 1.9872 s rounded up to whole milliseconds is 1988 ms, which lies
// between them.
const nanoseconds LongestPause = milliseconds(2000);

} // namespace

// Fixture for a transfer against the fake driver on a virtual clock. It keeps the running totals
// reported through the progress callback and the number of writes out at each pass of the message
// pump, which the tests compare with the driver's log.
class Transfer : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        followVirtualClock(clock);
        linkAsTheMonitorLeavesIt();
        // Linking logs driver calls of its own; clearing them makes the first logged call the
        // first one of the transfer.
        fake->clearLog();
        // A set is enough because the tests ask only whether the pump ran at a given write count,
        // not how often it did.
        pump.onMessages = [this] {
            writesAtPass.insert(fake->callsOf(Call::Write).size());
        };
    }

    // Totals are appended to progress and not cleared first, so a test that sends more than once
    // finds them all in one list.
    TransferResult send()
    {
        return SendFirmware(main, display, pump,
                            [this](std::uint32_t total) { progress.push_back(total); });
    }

    VirtualClock clock;
    VirtualClockPump pump{clock};
    const Bytes mainBytes = Image(33000, MainSent, 1);
    const Bytes displayBytes = Image(700, DisplaySent, 2);
    // The images only view the vectors above. Members are initialized in declaration order, so the
    // vectors have to stay declared before them.
    const FirmwareImage main{mainBytes, MainSent, MainSent - 1};
    const FirmwareImage display{displayBytes, DisplaySent, DisplaySent - 1};
    std::vector<std::uint32_t> progress;
    // How many writes had gone out at each pass of the pump.
    std::set<std::size_t> writesAtPass;
};

TEST_F(Transfer, setsTheLinkUpThenAnnouncesEachImageAndEndsWithTheStartCommand)
{
    const TransferResult result = send();

    const auto& calls = fake->calls();
    // Four set-up calls and nine writes. It is an ASSERT because the lines below index into the
    // log.
    ASSERT_EQ(calls.size(), 4u + 9u);
    EXPECT_EQ(calls[0].call, Call::ResetDevice);
    EXPECT_EQ(calls[1].call, Call::SetTimeouts);
    EXPECT_EQ(calls[1].a, 3000u) << "read time-out";
    EXPECT_EQ(calls[1].b, 5000u) << "write time-out";
    EXPECT_EQ(calls[2].call, Call::ListDevices);
    EXPECT_FALSE(calls[2].describes) << "the count alone";
    EXPECT_EQ(calls[3].call, Call::Purge);
    EXPECT_EQ(calls[3].a, 2u) << "the transmit side";

    // Only the sent part of each image is handed over, so a transfer that also wrote the zero tail
    // would differ from the expected writes.
    const std::vector<Bytes> expected = ExpectedTransferWrites(
        std::span(mainBytes).first(MainSent), std::span(displayBytes).first(DisplaySent));
    const std::vector<Bytes> writes = fake->writes();
    ASSERT_EQ(writes.size(), expected.size()) << "only writes follow the set-up";
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(writes[i], expected[i]) << "write " << i + 1;

    EXPECT_EQ(result.total, MainSent + DisplaySent) << "frames do not count";
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(result.imagesSent);
    // One total for each image piece and none for a frame: 32768, then 32868, then 33468.
    EXPECT_EQ(progress, (std::vector<std::uint32_t>{32768, MainSent, MainSent + DisplaySent}));
    EXPECT_TRUE(D2XXUnit::ReportErrors) << "a failed write is shown to the user";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Transfer, eachImageWaitsItsPauseAfterItsAnnouncementAndNothingElseWaits)
{
    const auto started = clock.now();
    (void)send();

    const auto writes = fake->callsOf(Call::Write);
    ASSERT_EQ(writes.size(), 9u);
    // Counted from 0, writes 2 and 6 are the first piece of each image, and the write before each
    // is its announcement.
    for (std::size_t image : {2u, 6u}) {
        SCOPED_TRACE(image == 2 ? "main image" : "display image");
        const auto pause = writes[image].at - writes[image - 1].at;
        EXPECT_GT(pause, ShortestPause);
        EXPECT_LT(pause, LongestPause);
    }
    // These are the other writes. On the virtual clock, writes with no wait between them carry the
    // same time, so equality can be asked for exactly.
    for (std::size_t next : {1u, 3u, 4u, 5u, 7u, 8u})
        EXPECT_EQ(writes[next].at, writes[next - 1].at) << "write " << next + 1 << " waited";
    EXPECT_EQ(writes[0].at, started) << "the set-up does not wait";
    // The window stays alive through the pauses and between the pieces.
    for (std::size_t before : {2u, 3u, 6u})
        EXPECT_EQ(writesAtPass.count(before), 1u) << "no events before write " << before + 1;
}

// Calls SendImage directly with an image of its own, so the log holds image pieces only, without
// frames around them.
class ImagePieces : public Transfer, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(ImagePieces, areAtMostTheBufferAndTheLastIsWrittenEvenWhenEmpty)
{
    const PieceCase& c = GetParam();
    const Bytes bytes = Image(70000, 69000, 3);
    const FirmwareImage image{std::span(bytes).first(c.available), c.sendLength, 40};
    // Starting above zero shows that SendImage adds to the caller's total instead of setting it.
    std::uint32_t total = 1000; // what earlier images brought

    EXPECT_TRUE(SendImage(image, total, pump,
                          [this](std::uint32_t running) { progress.push_back(running); }));

    const auto writes = fake->callsOf(Call::Write);
    std::vector<std::uint32_t> counts;
    Bytes stream;
    // The requested count and the bytes are gathered separately: the counts show where the image
    // was cut, and the joined bytes show that nothing was skipped, repeated or reordered at a cut.
    for (const auto& w : writes) {
        counts.push_back(w.a);
        Append(stream, w.bytes);
    }
    EXPECT_EQ(counts, c.pieces);
    // The shorter of the two limits what goes out: with 33000 bytes held and 69000 to send, 33000
    // are sent, as 32768 and 232.
    const std::size_t sent = std::min(c.available, c.sendLength);
    EXPECT_EQ(stream, Slice(bytes, 0, sent));
    EXPECT_EQ(total, 1000 + sent);
    // The totals expected after each write. Pieces of 32768 and 1 give 33768 and 33769; an empty
    // last piece repeats the total before it.
    std::vector<std::uint32_t> running;
    std::uint32_t sum = 1000;
    for (std::uint32_t piece : c.pieces)
        running.push_back(sum += piece);
    EXPECT_EQ(progress, running) << "told after every write";
    // Starts at 0, so a pass of the pump is wanted before the first piece as well as between
    // pieces.
    for (std::size_t before = 0; before < writes.size(); ++before)
        EXPECT_EQ(writesAtPass.count(before), 1u) << "no events before write " << before + 1;
}

// A multiple of 32768 ends with an extra write of 0 bytes, as 65536 does after two full pieces.
// Nothing to send gives that empty write alone.
INSTANTIATE_TEST_SUITE_P(
    Transfer, ImagePieces,
    ::testing::Values(PieceCase{"nothingToSend", 70000, 0, {0}},
                      PieceCase{"oneByte", 70000, 1, {1}},
                      PieceCase{"oneShortOfTheBuffer", 70000, 32767, {32767}},
                      PieceCase{"exactlyTheBuffer", 70000, 32768, {32768, 0}},
                      PieceCase{"oneMoreThanTheBuffer", 70000, 32769, {32768, 1}},
                      PieceCase{"twoBuffers", 70000, 65536, {32768, 32768, 0}},
                      PieceCase{"sendLengthBeyondTheBytes", 33000, 69000, {32768, 232}}),
    [](const ::testing::TestParamInfo<PieceCase>& info) { return info.param.name; });

// Makes one chosen piece of a three-piece image fall short in SendImage, to show what is still
// counted and reported.
class ShortPiece : public Transfer, public ::testing::WithParamInterface<ShortPieceCase> {};

TEST_P(ShortPiece, endsTheImageThereWithWhatWasWrittenCounted)
{
    const ShortPieceCase& c = GetParam();
    // Pieces of 32768, 32768 and 1.
    const Bytes bytes = Image(70000, 65537, 4);
    fake->failCall(Call::Write, static_cast<int>(c.piece), c.failure);
    std::uint32_t total = 1000;

    // The false result is what tells the caller that the image did not go out whole; the total
    // still has the bytes written up to there.
    EXPECT_FALSE(SendImage({bytes, 65537, 40}, total, pump,
                           [this](std::uint32_t running) { progress.push_back(running); }));

    EXPECT_EQ(fake->callsOf(Call::Write).size(), c.piece) << "nothing written after it";
    EXPECT_EQ(total, 1000 + c.added);
    // One report for each write, the short one included. The ASSERT also keeps back() from being
    // called on an empty list.
    ASSERT_EQ(progress.size(), c.piece) << "told of the short piece too";
    EXPECT_EQ(progress.back(), 1000 + c.added);
}

// The amount added is the full pieces before the short one plus the count it reported: 32768 + 0
// for the second, 65536 + 0 for the third.
INSTANTIATE_TEST_SUITE_P(
    Transfer, ShortPiece,
    ::testing::Values(ShortPieceCase{"firstHalfWritten", 1, {ftdi::Ok, 16384}, 16384},
                      ShortPieceCase{"secondNotWritten", 2, {ftdi::IoError, 0}, 32768},
                      ShortPieceCase{"lastNotWritten", 3, {ftdi::Ok, 0}, 65536}),
    [](const ::testing::TestParamInfo<ShortPieceCase>& info) { return info.param.name; });

// Runs the whole transfer with one of its nine writes falling short, be it a frame or an image
// piece.
class ShortWrite : public Transfer, public ::testing::WithParamInterface<ShortWriteCase> {};

TEST_P(ShortWrite, stopsTheTransferThere)
{
    const ShortWriteCase& c = GetParam();
    fake->failCall(Call::Write, static_cast<int>(c.write), c.failure);

    const TransferResult result = send();

    const auto writes = fake->callsOf(Call::Write);
    ASSERT_EQ(writes.size(), c.write) << "nothing written after the short write";
    // The last call of any kind in the log has to be the short write itself, so a later call that
    // is not a write would show too.
    EXPECT_EQ(fake->calls().back().index, writes.back().index) << "nor anything else done";
    EXPECT_EQ(clock.now(), writes.back().at) << "nor waited for";
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.imagesSent, c.imagesSent);
    EXPECT_EQ(result.total, c.total);
    // A transfer stopped in the first two writes has reported nothing, and its total is 0.
    // Otherwise the last report has to agree with the result.
    EXPECT_EQ(progress.empty() ? 0u : progress.back(), c.total);
    if (c.failure.status == ftdi::Ok) {
        EXPECT_TRUE(boxes.empty()) << "a short count alone is no error";
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "FT_Write - General IO Error...");
    }
}

// Bytes of a frame stay out of the total: the fifth write reports 3 bytes, yet the total remains
// 32868. Bytes of a cut piece count: 599 of the display image's 600 give 33467.
INSTANTIATE_TEST_SUITE_P(
    Transfer, ShortWrite,
    ::testing::Values(
        ShortWriteCase{"leadInBeforeTheMainImage", 1, {ftdi::IoError, 0}, 0, false},
        ShortWriteCase{"mainAnnouncementOneByteShort", 2, {ftdi::Ok, 7}, 0, false},
        ShortWriteCase{"firstMainPieceCutShort", 3, {ftdi::Ok, 1000}, 1000, false},
        ShortWriteCase{"firstMainPieceOneByteShort", 3, {ftdi::IoError, 32767}, 32767, false},
        ShortWriteCase{"lastMainPieceNotWritten", 4, {ftdi::IoError, 0}, 32768, false},
        ShortWriteCase{"lastMainPieceCutShort", 4, {ftdi::Ok, 99}, 32768 + 99, false},
        ShortWriteCase{"leadInBeforeTheDisplayImage", 5, {ftdi::IoError, 3}, MainSent, false},
        ShortWriteCase{"displayAnnouncementNotWritten", 6, {ftdi::Ok, 0}, MainSent, false},
        ShortWriteCase{
            "displayImageOneByteShort", 7, {ftdi::Ok, 599}, MainSent + DisplaySent - 1, false},
        ShortWriteCase{
            "leadInBeforeTheStartCommand", 8, {ftdi::IoError, 0}, MainSent + DisplaySent, true},
        ShortWriteCase{"startCommandCutShort", 9, {ftdi::Ok, 4}, MainSent + DisplaySent, true}),
    [](const ::testing::TestParamInfo<ShortWriteCase>& info) { return info.param.name; });

// The write count marks the moment: the device is reopened at the first pass of the pump that
// finds exactly that many writes gone out.
struct ReopenCase {
    const char* name;
    std::size_t writesBefore; // the writes that had gone out when the monitor reopened
    std::uint32_t total;
};

class Reopened : public Transfer, public ::testing::WithParamInterface<ReopenCase> {};

// The cable pulled and back within a pause or between pieces: the monitor's tick opens the
// device again, and the device on the new connection has forgotten what came before.
TEST_P(Reopened, endsTheTransferBeforeTheNextWrite)
{
    const ReopenCase& c = GetParam();
    bool reopened = false;
    // Replaces the fixture's hook, so writesAtPass stays empty in this test.
    pump.onMessages = [&] {
        // The flag limits this to one successful reopening, since the pump can pass many times
        // during a pause at the same write count.
        if (reopened || fake->callsOf(Call::Write).size() != c.writesBefore)
            return;
        fake->unplug();
        fake->plug();
        reopened = D2XXUnit::OpenFTDevice() == ftdi::Ok;
    };

    const TransferResult result = send();

    // Without this, a hook that never reached its moment could leave the later checks describing
    // an undisturbed transfer.
    ASSERT_TRUE(reopened);
    EXPECT_EQ(fake->callsOf(Call::Write).size(), c.writesBefore) << "nothing written after it";
    EXPECT_FALSE(result.complete);
    EXPECT_FALSE(result.imagesSent);
    EXPECT_EQ(result.total, c.total);
}

// After two writes only the lead-in and announcement are out, so the total is 0. After three, one
// full piece has gone; after six, the whole main image and the display announcement.
INSTANTIATE_TEST_SUITE_P(
    Transfer, Reopened,
    ::testing::Values(ReopenCase{"inThePauseBeforeTheMainImage", 2, 0},
                      ReopenCase{"betweenTheMainImagesPieces", 3, 32768},
                      ReopenCase{"inThePauseBeforeTheDisplayImage", 6, MainSent}),
    [](const ::testing::TestParamInfo<ReopenCase>& info) { return info.param.name; });

// The four failures are armed together for a single run, so one failed call must not keep the next
// from being tried.
TEST_F(Transfer, aFailedSetUpDoesNotStopIt)
{
    // Set-up calls that fail while reporting is still off: silent, and the device still gets
    // all of it.
    for (Call setUp : {Call::ResetDevice, Call::SetTimeouts, Call::ListDevices, Call::Purge})
        fake->failCall(setUp, 1, {ftdi::IoError, 0});

    const TransferResult result = send();

    EXPECT_EQ(fake->callsOf(Call::Write).size(), 9u);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.total, MainSent + DisplaySent);
    EXPECT_TRUE(boxes.empty());
}

// A write whose status fails may not have arrived, whatever count the library claims with it:
// the transfer stops there as at a short count, and the box is shown once.
TEST_F(Transfer, aFailingWriteStopsItEvenWhenItClaimsEveryByte)
{
    // Each claimed count is the full length of its write, which leaves the status as the only sign
    // of failure.
    const struct {
        int write;
        std::uint32_t claimed;
        std::uint32_t total;
        bool imagesSent;
    } cases[] = {
        {2, 8, 0, false},                                // the main image's announcement
        {3, 32768, 32768, false},                        // the first main piece
        {7, DisplaySent, MainSent + DisplaySent, false}, // the whole display image
        {9, 8, MainSent + DisplaySent, true},            // the start command
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        // All cases share one fixture, so the armed failure, the log and the boxes are cleared;
        // otherwise the counts below would include earlier cases.
        fake->clearFailures();
        fake->clearLog();
        boxes.clear();
        fake->failCall(Call::Write, c.write, {ftdi::Status{ftdi::OtherError}, c.claimed});

        const TransferResult result = send();

        EXPECT_EQ(fake->callsOf(Call::Write).size(), std::size_t(c.write)) << "none after it";
        EXPECT_FALSE(result.complete);
        EXPECT_EQ(result.imagesSent, c.imagesSent);
        // The claimed bytes of an image piece still enter the total. With write 7 it reaches
        // 33468, the sum of both images, while imagesSent is false, so the total alone does not
        // prove success.
        EXPECT_EQ(result.total, c.total);
        EXPECT_EQ(boxes, (std::vector<std::string>{"FT_Write - Unknown error (status 18)"}));
    }
}

TEST(SentBytes, isTheTotalLessFourAndNeverBelowZero)
{
    // 71284 is 47522 + 23762, the send lengths of the two embedded images. Totals below 4 need the
    // floor: in unsigned arithmetic 3 - 4 would wrap to 4294967295.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0 Bytes"},
        {1, "0 Bytes"},
        {3, "0 Bytes"},
        {4, "0 Bytes"},
        {5, "1 Bytes"},
        {71284, "71280 Bytes"},
        {std::numeric_limits<std::uint32_t>::max(), "4294967291 Bytes"},
    };
    for (auto [total, text] : cases)
        EXPECT_EQ(SentBytesText(total), text) << total;
}
