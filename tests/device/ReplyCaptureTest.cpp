// Capturing the device's answer: which reads are kept, and what ends the capture.
#include "ReplyCapture.h"

#include "DeviceFixture.h"
#include "IoError.h"
#include "VirtualClockPump.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using Bytes = std::vector<std::uint8_t>;
using Call = FakeFtdiDriver::Call;

namespace {

// Values count up from first and wrap at 256, so Pattern(12, 200) holds 200 to 211. Different
// starts within a row make a wrongly kept, lost or reordered read show in the comparison.
Bytes Pattern(std::size_t size, std::uint8_t first)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file that cannot be opened also comes back empty, so an empty result does not prove that the
// file exists.
Bytes ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace

class Capture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        fake->plug();
        D2XXUnit::OpenFTDevice();
        // The test of the 1000 ms capture counts on this read time-out: two reads of 500 ms.
        D2XXUnit::SetFTDeviceTimeouts(500, 500);
        followVirtualClock(clock);
        std::filesystem::remove(file);
    }

    // Delivers these bytes once the queue has been asked this many times.
    void deliverAtPoll(int poll, Bytes bytes)
    {
        // The count lives in the lambda and starts at 0 with each new hook, which replaces the one
        // before. It is raised before the comparison, so poll 0 never matches and nothing is
        // delivered.
        fake->afterCall = [this, poll, bytes, polls = 0](const FakeFtdiDriver::Record& r) mutable {
            if (r.call == Call::GetQueueStatus && ++polls == poll)
                fake->deliver(bytes);
        };
    }

    VirtualClock clock;
    VirtualClockPump pump{clock};
    const std::string file = "capture-test.tmp";
};

TEST_F(Capture, keepsReadsOfTenBytesOrMoreAndEndsOnAnEmptyRead)
{
    const struct {
        const char* name;
        std::vector<Bytes> reads;   // what each read brings
        int failPoll;               // the queue query that fails (0: none)
        std::pair<int, Bytes> late; // bytes that arrive at this queue query
        Bytes file;
    } cases[] = {
        {"one answer", {Pattern(17, 1)}, 0, {}, Pattern(17, 1)},
        {"ten bytes are kept", {Pattern(10, 1)}, 0, {}, Pattern(10, 1)},
        {"nine bytes then silence until the cable goes", {Pattern(9, 1)}, 6, {}, {}},
        {"forty, five dropped, then more",
         {Pattern(40, 1), Pattern(5, 100)},
         0,
         {12, Pattern(12, 200)},
         Concat(Pattern(40, 1), Pattern(12, 200))},
        {"several answers in a row",
         {Pattern(32, 1), Pattern(11, 50)},
         0,
         {},
         Concat(Pattern(32, 1), Pattern(11, 50))},
        {"nothing until the cable goes", {}, 30, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure scripted for one row, such as query 6, must not be left to cut the next row
        // short.
        fake->clearFailures();
        for (const Bytes& read : c.reads)
            fake->deliver(read);
        // After a dropped read, or with nothing queued, the capture goes on asking the queue, so
        // the rows that keep nothing need a failing query to end.
        if (c.failPoll)
            fake->failCall(Call::GetQueueStatus, c.failPoll, {ftdi::IoError, 0});
        deliverAtPoll(c.late.first, c.late.second);
        ReceiveToFile(file, pump);
        EXPECT_EQ(ReadFile(file), c.file);
        // Dropped bytes must have been read too; any left queued would run into the next row.
        EXPECT_EQ(fake->pendingRx(), 0u);
    }
}

TEST_F(Capture, anAnswerEndsTheCaptureOneReadTimeOutAfterItCame)
{
    fake->deliver(Pattern(17, 1));
    const auto start = clock.now();
    ReceiveToFile(file, pump);
    // The read that brings the answer waits out its time-out, and so does the empty one.
    EXPECT_EQ(clock.now() - start, std::chrono::milliseconds(1000));
}

TEST_F(Capture, anEmptyReadEndsItEvenWhenBytesWereQueued)
{
    fake->deliver(Pattern(30, 1));
    fake->failCall(Call::Read, 1, {ftdi::IoError, 0});
    ReceiveToFile(file, pump);
    EXPECT_TRUE(ReadFile(file).empty());
    // A single read shows that the failed one is not tried again, although 30 bytes were waiting.
    EXPECT_EQ(fake->callsOf(Call::Read).size(), 1u);
}

TEST_F(Capture, anIdleCaptureWaitsBetweenQueriesInsteadOfSpinning)
{
    fake->failCall(Call::GetQueueStatus, 50, {ftdi::IoError, 0});
    const auto start = clock.now();
    ReceiveToFile(file, pump);
    // 50 queries have 49 gaps between them, hence the factor.
    EXPECT_GE(clock.now() - start, 49 * CapturePollInterval);
    EXPECT_GE(pump.passes, 50) << "events are handled on every pass";
}

TEST_F(Capture, emptiesAnExistingFileAndSwitchesReportingOff)
{
    // The temporary stream closes at the end of this statement, so the old text is written out
    // before the capture opens the file.
    std::ofstream(file) << "left over from last time";
    D2XXUnit::ReportErrors = true;
    fake->failCall(Call::GetQueueStatus, 1, {ftdi::IoError, 0});
    ReceiveToFile(file, pump);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(ReadFile(file).empty());
    EXPECT_FALSE(D2XXUnit::ReportErrors);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Capture, fileFailuresEndItWithAnIoError)
{
    EXPECT_THROW(ReceiveToFile("no-such-folder/version.tmp", pump), IoError);
    // A full disk must not silently cut bytes out of the answer.
    fake->deliver(Pattern(64, 1));
    // On Linux /dev/full can be opened but fails writes for lack of space. With only 64 bytes, a
    // buffered stream may meet that error no earlier than its flush or close.
    EXPECT_THROW(ReceiveToFile("/dev/full", pump), IoError);
}
