// The pull campaign's judge on made-up runs: the simulator's log, the guest's console and the
// plan written as the campaign writes them, one run each, with the fault the judge must catch
// or the disagreement it must count.
#include "PullJudge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

namespace {

using namespace pulljudge;
using streamcheck::DisplayStart;
using streamcheck::MainStart;
using streamcheck::StreamEnd;
using Bytes = std::vector<std::uint8_t>;

// Each byte is seed + 7·i modulo 256, so seed 1 gives 1, 8, 15. Neighbouring bytes differ by 7,
// and the same index under seeds 1 and 2 differs by 1, so a shifted read or swapped images cannot
// look right.
Bytes Pattern(std::size_t length, std::uint8_t seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// The 100 bytes past the sent length stand for the part of an image file that is not sent;
// ExpectedStream leaves them out. These three constants must stay in this order, since Stream is
// built from the two above it.
const Bytes MainImage = Pattern(streamcheck::MainSendLength + 100, 1);
const Bytes DisplayImage = Pattern(streamcheck::DisplaySendLength + 100, 2);
const Bytes Stream = streamcheck::ExpectedStream({MainImage, DisplayImage});

// One run of the campaign as its three files would hold it.
class Scene {
public:
    // The draw goes into the plan and into the note that opens run 1 in the log. It is text only:
    // the pull itself happens where the case's play puts it.
    explicit Scene(const char* draw)
    {
        plan_ << "pull campaign: seed 1, 1 runs\nrun 1: pull in " << draw
              << ", replug after 2000 ms\n";
        event("note run 1 " + std::string(draw));
        console_ << "[init 3.00] run 1 begins --pull-owner 6\r\n";
    }

    void event(const std::string& text) { line("EV " + text); }
    // A new connection starts again at offset 0, so a read after a replug yields the stream from
    // its first byte unless readWrong takes it from elsewhere.
    void connect()
    {
        event("connected");
        at_ = 0;
    }
    // The device reads the stream's next `count` bytes, one line per 4096 as the socket gives.
    void read(std::size_t count)
    {
        // The last line carries what is left: 71332 bytes make 17 lines of 4096 and one of 1700.
        // The caller must keep at_ + count within Stream, since Hex does not check the index.
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min<std::size_t>(4096, count - done);
            line("RX " + std::to_string(n) + " " + Hex(Stream, at_, n));
            at_ += n;
            done += n;
        }
    }
    // Logs bytes from another place in the stream as if they came next, all on one RX line. at_
    // moves by the count, not to the place they were taken from.
    void readWrong(std::size_t count, std::size_t from)
    {
        line("RX " + std::to_string(count) + " " + Hex(Stream, from, count));
        at_ += count;
    }
    void answer() { line("TX 20 0656520000000000000000000000000000000000"); }
    // Start frame and flashing together make a device that accepted the update; a case where the
    // device refuses the start logs its events itself.
    void flash()
    {
        event("frame CmdStartUpdate");
        event("flashing for 0.500 s");
    }
    // For draws by byte count: the simulator's own line about the count comes before the
    // unplugging. Draws by time use unplug, which has no such line.
    void pullByCount(std::size_t count)
    {
        event("cable pulled after " + std::to_string(count) + " bytes read");
        event("disconnected: cable unplugged");
        event("unplugged");
    }
    void unplug()
    {
        event("disconnected: cable unplugged");
        event("unplugged");
    }
    // Moves the log's clock alone; the console's stamps are fixed, so there the order of the lines
    // is what tells the story.
    void wait(double seconds) { time_ += seconds; }
    void guest(const std::string& text) { console_ << "[guest   1.000] " << text << "\r\n"; }
    // The line that closes a run on the console. A case that leaves it out plays a run that never
    // ended.
    void end(int code) { console_ << "[init 9.00] run 1 exit code " << code << "\r\n"; }

    // Reads copies of the three texts, so judging does not use up the scene.
    [[nodiscard]] Report judge()
    {
        std::istringstream log(log_.str());
        std::istringstream console(console_.str());
        std::istringstream plan(plan_.str());
        return Judge(log, console, plan, {MainImage, DisplayImage});
    }

private:
    static std::string Hex(const Bytes& bytes, std::size_t from, std::size_t count)
    {
        std::string text;
        // Two hex digits and the terminating zero.
        char pair[3];
        for (std::size_t i = from; i < from + count; ++i) {
            std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
            text += pair;
        }
        return text;
    }
    // Stamps a line and moves the clock on by 1 ms, so the note that opens the run stands at
    // 10.000 and the next line at 10.001. Whole images therefore pass within milliseconds; longer
    // gaps need wait.
    void line(const std::string& text)
    {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.3f ", time_);
        log_ << stamp << text << '\n';
        time_ += 0.001;
    }

    std::ostringstream log_;
    std::ostringstream console_;
    std::ostringstream plan_;
    double time_ = 10;
    // Offset in Stream of the next byte the device reads on the current connection.
    std::size_t at_ = 0;
};

// The guest's side of a run that ends normally after the cable came back.
void GoneAndBack(Scene& s)
{
    s.guest("monitor: device gone at tick 5");
    s.guest("monitor: connected at tick 8");
}

// One made-up run and the verdict it must get. play writes the log and the console, while draw
// supplies the plan.
struct JudgeCase {
    const char* name;
    const char* draw;
    std::function<void(Scene&)> play;
    Phase phase;
    const char* story;
    const char* failure; // part of the first failure; empty when the run passes
    // Independent of failure: the window and the device may end differently in a run that still
    // passes, and a failed run may be counted here too.
    bool disagreement;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in JudgeCase's namespace; a
// failing test then prints the case's name and not the struct's raw bytes.
void PrintTo(const JudgeCase& c, std::ostream* out)
{
    *out << c.name;
}

class PullJudgeRun : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(PullJudgeRun, judgesTheRunOnItsOwn)
{
    const JudgeCase& c = GetParam();
    Scene scene(c.draw);
    c.play(scene);
    const Report report = scene.judge();
    // An assertion that stops the test, because front() on an empty list is undefined.
    ASSERT_EQ(report.runs.size(), 1u);
    const RunVerdict& run = report.runs.front();
    EXPECT_EQ(run.phase, c.phase) << PhaseName(run.phase);
    EXPECT_EQ(run.story, c.story);
    if (*c.failure == '\0') {
        EXPECT_TRUE(run.failed.empty()) << run.failed.front();
        EXPECT_TRUE(report.ok());
    } else {
        ASSERT_FALSE(run.failed.empty());
        // Looks at the first failure alone, so where a run breaks several rules the order in which
        // the judge checks them matters to this test.
        EXPECT_NE(run.failed.front().find(c.failure), std::string::npos) << run.failed.front();
        EXPECT_FALSE(report.ok());
    }
    EXPECT_EQ(!run.disagreement.empty(), c.disagreement) << run.disagreement;
    // The bars and spaces make the phase a whole table cell, so a longer name containing it does
    // not match.
    EXPECT_NE(Format(report).find("| " + std::string(PhaseName(c.phase)) + " |"),
              std::string::npos);
}

// The lambda at the end names each test after its case, so case names must be unique and hold
// letters and digits only, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Pulls, PullJudgeRun,
    ::testing::Values(
        JudgeCase{"inTheFlashWait", "time at 6000 ms",
                  [](Scene& s) {
                      // The cable goes 0.8 s after a flash of 0.500 s began, with all 71348 bytes
                      // read. Window and device agree, so nothing is counted.
                      s.connect();
                      // The comma operator runs its operands left to right, so the answer lands in
                      // the log between the 16 bytes of the identity exchange and the update.
                      s.read(16), s.answer(), s.read(StreamEnd - 16), s.flash();
                      s.wait(0.8), s.unplug();
                      s.guest("identity: model 4410 serial 2345 main 1.40 display 2.00");
                      s.guest("outcome: countdown, 71284 Bytes, sent \"71280 Bytes\"");
                      GoneAndBack(s);
                      s.guest("owner: removes the cable");
                      s.end(0);
                  },
                  Phase::FlashWait, "countdown, device flashes", "", false},
        // The chip took the rest of the display image and the start frame: the window counts
        // down, the device never flashes. Counted, not failed.
        JudgeCase{"displayImageTakenByTheChip", "bytes at 52000 bytes",
                  [](Scene& s) {
                      s.connect();
                      // Ends at offset 52570, 5000 bytes into the display image, while the window
                      // reports 71284 bytes, which is both images: 47522 + 23762.
                      s.read(16), s.answer(), s.read(DisplayStart + 5000 - 16);
                      s.pullByCount(DisplayStart + 5000);
                      s.guest("outcome: countdown, 71284 Bytes, sent \"71280 Bytes\"");
                      GoneAndBack(s);
                      s.end(0);
                  },
                  Phase::DisplayImage, "countdown, no start frame at the device", "", true},
        JudgeCase{"identityRepeatedAfterTheReplug", "time at 100 ms",
                  [](Scene& s) {
                      // Only 12 of the 16 request bytes arrive and no answer goes out, so step 4
                      // has to fail. The phase stays that of the pull, although the second
                      // connection reads the stream to its end.
                      s.connect(), s.read(12), s.unplug();
                      s.wait(2), s.connect();
                      s.read(16), s.answer(), s.read(StreamEnd - 16), s.flash();
                      s.guest("identity failed: Read beyond end of file");
                      GoneAndBack(s);
                      s.guest("identity: model 4410 serial 2345 main 1.40 display 2.00");
                      s.guest("outcome: countdown, 71284 Bytes, sent \"71280 Bytes\"");
                      s.end(0);
                  },
                  Phase::Identity, "step 4's error, then countdown, device flashes", "", false},
        JudgeCase{"identityPulledWithoutStepFourError", "bytes at 12 bytes",
                  [](Scene& s) {
                      // The device never answered, yet the guest shows an identity, which is the
                      // fault to catch.
                      s.connect(), s.read(12), s.pullByCount(12);
                      s.guest("identity: model 4410 serial 2345 main 1.40 display 2.00");
                      s.guest("outcome: transfer failed, 0 Bytes, sent \"0 Bytes\"");
                      GoneAndBack(s);
                      s.end(0);
                  },
                  Phase::Identity, "failure text", "step 4 gave no error", false},
        JudgeCase{"stepFourErrorNeverRepeated", "bytes at 12 bytes",
                  [](Scene& s) {
                      // The error is right this time; the fault is that no second identity and no
                      // transfer follow the replug.
                      s.connect(), s.read(12), s.pullByCount(12);
                      s.guest("identity failed: Read beyond end of file");
                      GoneAndBack(s);
                      s.end(0);
                  },
                  Phase::Identity, "step 4's error, no transfer", "did not lead to a complete",
                  false},
        // The whole answer was out: the failing read still brings it, the identity shown is
        // right, and the transfer fails at its first write.
        JudgeCase{"answeredBeforeThePull", "time at 300 ms",
                  [](Scene& s) {
                      // Differs from the 12-byte pull by the answer in the log: with it, an
                      // identity without an error is correct.
                      s.connect(), s.read(16), s.answer(), s.wait(0.3), s.unplug();
                      s.guest("identity: model 4410 serial 2345 main 1.40 display 2.00");
                      s.guest("outcome: transfer failed, 0 Bytes, sent \"0 Bytes\"");
                      GoneAndBack(s);
                      s.end(0);
                  },
                  Phase::Identity, "failure text", "", false},
        JudgeCase{"aByteChangedOnTheWay", "bytes at 40000 bytes",
                  [](Scene& s) {
                      s.connect(), s.read(16), s.answer(), s.read(MainStart - 16);
                      // Taken one byte too far on, so all 100 bytes are wrong, each by 7, starting
                      // at the image's first byte. The pull at 132 bytes still falls in the main
                      // image.
                      s.readWrong(100, MainStart + 1), s.pullByCount(MainStart + 100);
                      s.guest("outcome: transfer failed, 32768 Bytes, sent \"32764 Bytes\"");
                      GoneAndBack(s);
                      s.end(0);
                  },
                  Phase::MainImage, "failure text", "no prefix of the update stream", false},
        // After the replug the transfer must not go on where it stopped.
        JudgeCase{"transferGoesOnAfterTheReplug", "time at 2100 ms",
                  [](Scene& s) {
                      s.connect(), s.read(16), s.answer(), s.read(MainStart + 1000 - 16);
                      s.unplug();
                      // The second connection opens at offset 1032, just where the first one
                      // stopped, and not with the identity exchange at offset 0.
                      s.wait(2), s.connect(), s.readWrong(4096, MainStart + 1000);
                      s.guest("outcome: transfer failed, 1000 Bytes, sent \"996 Bytes\"");
                      GoneAndBack(s);
                      s.end(0);
                  },
                  Phase::MainImage, "failure text", "connection 2", false},
        // Back within the second pause, the display image and the start frame went out over
        // the new connection to a device that had lost the main image.
        JudgeCase{"countdownOverTheNewConnection", "bytes at 40000 bytes",
                  [](Scene& s) {
                      s.connect(), s.read(16), s.answer(), s.read(40000 - 16);
                      s.pullByCount(40000);
                      s.wait(1.5), s.connect();
                      // 23794 bytes from offset 47554, the end of the main image: the 16 bytes
                      // that announce the display image, the image itself and the 16 bytes with
                      // the start frame.
                      s.readWrong(streamcheck::StreamEnd - DisplayStart + 16, DisplayStart - 16);
                      s.event("frame CmdStartUpdate");
                      s.event("not flashing: main image incomplete (cable pulled), display image "
                              "valid");
                      s.guest("outcome: countdown, 71284 Bytes, sent \"71280 Bytes\"");
                      GoneAndBack(s);
                      s.end(0);
                  },
                  Phase::MainImage, "countdown, device refused the start", "connection 2", true},
        JudgeCase{"watchdogFired", "time at 3000 ms",
                  [](Scene& s) {
                      // Stops at offset 32, with the main image announced but none of its bytes
                      // read, which is still the first pause.
                      s.connect(), s.read(16), s.answer(), s.read(MainStart - 16), s.unplug();
                      GoneAndBack(s);
                      s.guest("watchdog: run did not finish in time");
                      s.end(3);
                  },
                  Phase::FirstPause, "no outcome", "exit code 3", false},
        JudgeCase{"monitorNeverSawTheCableGo", "bytes at 30000 bytes",
                  [](Scene& s) {
                      // The reported 29968 bytes are exactly the 30000 read less the 32 before the
                      // image; the missing GoneAndBack is the only fault.
                      s.connect(), s.read(16), s.answer(), s.read(30000 - 16);
                      s.pullByCount(30000);
                      s.guest("outcome: transfer failed, 29968 Bytes, sent \"29964 Bytes\"");
                      s.end(0);
                  },
                  Phase::MainImage, "failure text", "monitor did not see", false},
        JudgeCase{"failureTextThoughTheDeviceFlashes", "time at 5200 ms",
                  [](Scene& s) {
                      s.connect();
                      s.read(16), s.answer(), s.read(StreamEnd - 16), s.flash(), s.unplug();
                      // The window counts the main image alone, although the device read
                      // everything and flashes. That is a disagreement, not a failure.
                      s.guest("outcome: transfer failed, 47522 Bytes, sent \"47518 Bytes\"");
                      GoneAndBack(s);
                      s.end(0);
                  },
                  Phase::FlashWait, "failure text, device flashes", "", true},
        JudgeCase{"runNeverEnded", "time at 4000 ms",
                  [](Scene& s) {
                      // Without an unplug event the phase is NoPull, whatever was read.
                      s.connect(), s.read(16), s.answer();
                      s.guest("identity: model 4410 serial 2345 main 1.40 display 2.00");
                  },
                  Phase::NoPull, "did not end", "never ended", false}),
    [](const ::testing::TestParamInfo<JudgeCase>& info) { return info.param.name; });

TEST(PullJudgePhase, namesWhereTheDeviceStoodWhenTheCableCameOut)
{
    // Both edges of each phase. The number counts bytes already read, so a phase with an image
    // starts one past the image's offset: at 32 no byte of the main image has arrived, at 33 one
    // has.
    const std::pair<std::size_t, Phase> cases[] = {
        {0, Phase::Identity},         {16, Phase::Identity},       {17, Phase::FirstPause},
        {32, Phase::FirstPause},      {33, Phase::MainImage},      {47553, Phase::MainImage},
        {47554, Phase::SecondPause},  {47570, Phase::SecondPause}, {47571, Phase::DisplayImage},
        {71331, Phase::DisplayImage}, {71332, Phase::StartFrame},  {71347, Phase::StartFrame},
        {71348, Phase::FlashWait},
    };
    for (const auto& [read, phase] : cases)
        EXPECT_EQ(PhaseOf(read), phase) << read;
}

} // namespace
