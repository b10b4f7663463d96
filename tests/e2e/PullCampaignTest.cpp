// The cable pulled once at a random point of an update, a thousand times over, on the in-process
// cable: half the pulls after a random number of bytes the device has read, half at a random
// moment from the identity request to one second after the start frame. The owner plugs the
// cable back in 1 to 3 s later and plays the later steps. Each run is judged on its own: a start
// frame only after the whole stream, the window's outcome the device's, nothing hung, step 4's
// error for a pull in the identity exchange and then a complete update, the monitor seeing the
// cable go and come back.
//
// VIRERORA_PULL_SEED repeats a campaign (its seed is printed first), VIRERORA_PULL_RUNS sets the
// number of runs, VIRERORA_PULL_ONLY plays that one run of the seed alone with its log, and
// VIRERORA_PULL_VERBOSE prints every run's pull point and outcome.
#include "PullCampaign.h"

#include "EventLog.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace campaign;
using namespace std::chrono_literals;

// The device's serial number as the simulator reports it by default.
constexpr std::uint16_t DefaultSerial = 1234;

std::optional<std::uint64_t> FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || *value == '\0')
        return std::nullopt;
    return std::strtoull(value, nullptr, 10);
}

milliseconds Draw(std::mt19937_64& random, milliseconds low, milliseconds high)
{
    return milliseconds(
        std::uniform_int_distribution<std::int64_t>(low.count(), high.count())(random));
}

// The phases that carry bytes, as ranges of the device's byte count from the identity request
// on: identity, the main announcement (read before the first pause), the main image, the display
// announcement, the display image, the start frame.
std::array<std::pair<std::uint64_t, std::uint64_t>, 6> ByteRanges(const Stream& stream)
{
    const std::uint64_t identity = stream.identity.size();
    const std::uint64_t mainAt = identity + stream.mainImageAt;
    const std::uint64_t mainEnd = mainAt + stream.mainLength;
    const std::uint64_t displayAt = identity + stream.displayImageAt;
    const std::uint64_t displayEnd = displayAt + stream.displayLength;
    const std::uint64_t end = identity + stream.transfer.size();
    return {{{1, identity},
             {identity + 1, mainAt},
             {mainAt + 1, mainEnd},
             {mainEnd + 1, displayAt},
             {displayAt + 1, displayEnd},
             {displayEnd + 1, end}}};
}

enum Outcome {
    CountdownAndFlash,
    FailureAndNoStart,
    Step4ErrorThenComplete,
    BridgeHeldTheStart,
    Fault,
    OutcomeCount
};

constexpr std::array<const char*, OutcomeCount> OutcomeNames = {
    "countdown, device flashes", "failure text, no start frame",
    "step 4's error, repeated, complete", "countdown, start frame lost in the bridge",
    "rule broken"};

struct Tally {
    std::array<std::array<int, OutcomeCount>, PhaseCount> count{};
};

std::string PullPoint(const PullPlan& plan)
{
    char text[96];
    if (plan.kind == PullPlan::Kind::Bytes)
        std::snprintf(text, sizeof text, "after byte %" PRIu64, plan.byte);
    else
        std::snprintf(text, sizeof text, "at %.3f s",
                      std::chrono::duration<double>(plan.after).count());
    return text;
}

void PrintTable(const char* title, const Tally& tally)
{
    std::printf("\n%s\n| Phase |", title);
    for (const char* name : OutcomeNames)
        std::printf(" %s |", name);
    std::printf("\n|---|");
    for (int i = 0; i < OutcomeCount; ++i)
        std::printf("---|");
    std::printf("\n");
    for (int phase = 0; phase < PhaseCount; ++phase) {
        std::printf("| %s |", PhaseName(static_cast<Phase>(phase)));
        for (int outcome = 0; outcome < OutcomeCount; ++outcome)
            std::printf(
                " %d |",
                tally.count[static_cast<std::size_t>(phase)][static_cast<std::size_t>(outcome)]);
        std::printf("\n");
    }
}

// The judge itself, on logs written for it: a stream that reached the device whole, one byte
// short, one broken by a pull and a new connection, and the window's outcome against each; then
// the image bytes the transfer reports against those the device took.
TEST(PullCampaign, theJudgeFindsEveryBrokenRule)
{
    const Stream stream = ExpectedStream(VIRERORA_MAIN_IMAGE, VIRERORA_DISPLAY_IMAGE);
    const Bytes& all = stream.transfer;
    const std::size_t startAt = all.size() - 8;
    struct Case {
        const char* name;
        Bytes before;             // read before the cut, if any
        const char* cut;          // events between, or nullptr
        Bytes after;              // read after it
        bool startSeen;           // the device logs the start frame
        bool countdown;           // the window counts down
        std::uint64_t lostInFifo; // bytes the bridge held at the pull
        bool whole;
        bool faulty;
        bool knownCause;
    };
    const Case cases[] = {
        {"whole stream, countdown", all, nullptr, {}, true, true, 0, true, false, false},
        {"whole stream, failure text", all, nullptr, {}, true, false, 0, true, true, false},
        {"one main image byte short",
         Join({Slice(all, 0, 100), Slice(all, 101, all.size())}),
         nullptr,
         {},
         true,
         true,
         0,
         false,
         true,
         false},
        {"broken by a pull and a new connection", Slice(all, 0, 16), "unplugged: cable pulled",
         Slice(all, 16, all.size()), true, true, 0, false, true, false},
        {"no start frame, failure text",
         Slice(all, 0, startAt),
         nullptr,
         {},
         false,
         false,
         0,
         true,
         false,
         false},
        {"no start frame, countdown, start frame lost in the bridge",
         Slice(all, 0, startAt),
         nullptr,
         {},
         false,
         true,
         16,
         true,
         false,
         true},
        {"no start frame, countdown, nothing lost",
         Slice(all, 0, startAt),
         nullptr,
         {},
         false,
         true,
         0,
         true,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream text;
        sim::EventLog log(&text);
        log.event(0, "connected");
        log.received(1, c.before);
        if (c.cut) {
            log.event(2, c.cut);
            log.event(3, "plugged");
            log.event(4, "connected");
        }
        if (!c.after.empty())
            log.received(5, c.after);
        if (c.startSeen) {
            log.event(5, "frame CmdStartUpdate");
            log.event(5, "flashing for 43.000 s");
        }
        PlayedRun run;
        run.log = text.str();
        run.closed = true;
        run.transferRan = true;
        run.countdown = c.countdown;
        run.failureText = !c.countdown;
        run.counts.lostInFifo = c.lostInFifo;
        run.counts.hostWrote = stream.identity.size() + all.size();
        const Verdict verdict = Judge(run, stream, {}, std::nullopt, DefaultSerial);
        EXPECT_EQ(verdict.deviceGotStart, c.startSeen);
        EXPECT_EQ(verdict.streamWhole, c.whole);
        EXPECT_EQ(!verdict.faults.empty(), c.faulty)
            << (verdict.faults.empty() ? "" : verdict.faults[0]);
        EXPECT_EQ(!verdict.cause.empty(), c.knownCause) << verdict.cause;
    }

    // The image bytes the transfer reports against what the device took and the bridge held.
    struct Count {
        const char* name;
        std::uint32_t reported;
        std::uint64_t lostInFifo;
        bool faulty;
    };
    const Count counts[] = {
        {"as many as the device took", 47522 + 1000, 0, false},
        {"one fewer than the device took", 47522 + 999, 0, true},
        {"more, and the bridge held them", 47522 + 1000 + 64, 64, false},
        {"more than the bridge held", 47522 + 1000 + 65, 64, true},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.name);
        std::ostringstream text;
        sim::EventLog log(&text);
        log.received(1, Slice(all, 0, stream.displayImageAt + 1000));
        log.event(1, "main image complete: 47522 bytes, valid, version 1.51");
        log.event(2, "unplugged: cable pulled");
        log.event(2, "display image incomplete: 1000 of 23762 bytes (cable pulled)");
        PlayedRun run;
        run.log = text.str();
        run.closed = true;
        run.transferRan = true;
        run.failureText = true;
        run.reportedBytes = c.reported;
        run.counts.lostInFifo = c.lostInFifo;
        const Verdict verdict = Judge(run, stream, {}, std::nullopt, DefaultSerial);
        EXPECT_EQ(!verdict.faults.empty(), c.faulty)
            << (verdict.faults.empty() ? "" : verdict.faults[0]);
    }
}

// The cable out just as a pause begins and back in before it ends, where the monitor's tick
// sees it back in time: the device has dropped the announcement, so the transfer must not go on
// over the new connection as if nothing had happened. The same pulls with the cable back after
// the pause, beside them, end in the failure text.
TEST(PullCampaign, aCableBackWithinAPauseEndsTheTransfer)
{
    struct Case {
        const char* name;
        PullPlan::Kind kind;
        std::uint64_t byte;
        milliseconds after;
        milliseconds replugAfter;
    };
    // Presses 250 ms after the button is enabled put the monitor's ticks half a second into each
    // pause, 1.5 s after the first began and 0.5 s before the second ends.
    const Case cases[] = {
        {"main announcement read, back within the first pause",
         PullPlan::Kind::Bytes,
         32,
         {},
         1000ms},
        {"main announcement read, back after the first pause",
         PullPlan::Kind::Bytes,
         32,
         {},
         2500ms},
        {"display announcement read, back within the second pause",
         PullPlan::Kind::Bytes,
         47570,
         {},
         1000ms},
        {"display announcement read, back after the second pause",
         PullPlan::Kind::Bytes,
         47570,
         {},
         2500ms},
        {"a moment in the first pause, back within it", PullPlan::Kind::Time, 0, 1900ms, 1000ms},
    };
    const ScratchDirectory scratch;
    const Stream stream = ExpectedStream(VIRERORA_MAIN_IMAGE, VIRERORA_DISPLAY_IMAGE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PullPlan plan;
        plan.kind = c.kind;
        plan.byte = c.byte;
        plan.after = c.after;
        plan.reaction = 250ms;
        plan.funcAfter = 300ms;
        plan.replugAfter = c.replugAfter;
        const PlayedRun run = Play(plan, stream);
        ASSERT_TRUE(run.pulled);
        const Verdict verdict = Judge(run, stream, plan, std::nullopt, DefaultSerial);
        for (const std::string& fault : verdict.faults)
            ADD_FAILURE() << fault;
        EXPECT_FALSE(run.countdown);
        EXPECT_FALSE(verdict.deviceGotStart);
    }
}

TEST(PullCampaign, theCablePulledAtRandomPointsOfTheUpdate)
{
    const std::uint64_t seed =
        FromEnvironment("VIRERORA_PULL_SEED").value_or(std::random_device{}());
    const std::uint64_t runs = FromEnvironment("VIRERORA_PULL_RUNS").value_or(1000);
    const std::optional<std::uint64_t> only = FromEnvironment("VIRERORA_PULL_ONLY");
    const bool verbose = FromEnvironment("VIRERORA_PULL_VERBOSE").value_or(0) != 0;
    std::printf("pull campaign: seed %" PRIu64 ", %" PRIu64 " runs (VIRERORA_PULL_SEED=%" PRIu64
                " repeats it)\n",
                seed, runs, seed);
    std::fflush(stdout);

    const ScratchDirectory scratch;
    const Stream stream = ExpectedStream(VIRERORA_MAIN_IMAGE, VIRERORA_DISPLAY_IMAGE);
    const auto ranges = ByteRanges(stream);
    Tally byBytes;
    Tally byTime;
    std::map<std::string, int> causes;
    int failed = 0;

    for (std::uint64_t i = only.value_or(0); i < (only ? *only + 1 : runs); ++i) {
        std::seed_seq sequence{static_cast<std::uint32_t>(seed),
                               static_cast<std::uint32_t>(seed >> 32),
                               static_cast<std::uint32_t>(i)};
        std::mt19937_64 random(sequence);
        PullPlan plan;
        plan.reaction = Draw(random, 100ms, 2000ms);
        plan.replugAfter = Draw(random, 1000ms, 3000ms);
        plan.funcAfter = Draw(random, 300ms, 1500ms);
        plan.removeAfter = Draw(random, 500ms, 2000ms);
        plan.boxReadFor = Draw(random, 500ms, 3000ms);

        // The same owner without a pull: it must complete, and it gives the moments the
        // phases change.
        const PlayedRun undisturbed = Play(plan, stream);
        const Verdict plain = Judge(undisturbed, stream, plan, std::nullopt, DefaultSerial);
        if (!plain.faults.empty() || !undisturbed.countdown || !plain.deviceFlashes ||
            undisturbed.boundaries.size() != 7) {
            ADD_FAILURE() << "run " << i << ": the update without a pull did not complete: "
                          << (plain.faults.empty() ? "" : plain.faults[0]);
            ++failed;
            continue;
        }

        Phase phase{};
        if (i % 2 == 0) {
            plan.kind = PullPlan::Kind::Bytes;
            const auto& range =
                ranges[std::uniform_int_distribution<std::size_t>(0, ranges.size() - 1)(random)];
            plan.byte =
                std::uniform_int_distribution<std::uint64_t>(range.first, range.second)(random);
            phase = PhaseOfByte(stream, plan.byte);
        } else {
            plan.kind = PullPlan::Kind::Time;
            const auto span = undisturbed.boundaries.back() + 1s;
            plan.after = std::chrono::nanoseconds(std::uniform_int_distribution<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(span).count())(random));
            phase = PhaseOfMoment(undisturbed.boundaries, plan.after);
        }

        const PlayedRun run = Play(plan, stream);
        const Verdict verdict = Judge(run, stream, plan, phase, DefaultSerial);
        Outcome outcome = Fault;
        if (verdict.faults.empty()) {
            if (!verdict.agrees)
                outcome = BridgeHeldTheStart;
            else if (!run.identityErrors.empty())
                outcome = Step4ErrorThenComplete;
            else if (run.countdown)
                outcome = CountdownAndFlash;
            else
                outcome = FailureAndNoStart;
        }
        Tally& tally = plan.kind == PullPlan::Kind::Bytes ? byBytes : byTime;
        ++tally.count[static_cast<std::size_t>(phase)][static_cast<std::size_t>(outcome)];
        if (!verdict.cause.empty())
            ++causes[verdict.cause];
        if (verbose || !verdict.faults.empty())
            std::printf("run %" PRIu64 ": pull %s (%s), replug after %lld ms: %s%s\n", i,
                        PullPoint(plan).c_str(), PhaseName(phase),
                        static_cast<long long>(plan.replugAfter.count()),
                        OutcomeNames[static_cast<std::size_t>(outcome)],
                        verdict.cause.empty() ? "" : ("; " + verdict.cause).c_str());
        // A run repeated alone shows its whole log and what the window saw.
        if (only) {
            std::printf("%s", run.log.c_str());
            for (const auto& [at, connected] : run.monitorSaw)
                std::printf("monitor: %s at %.3f s\n", connected ? "connected" : "gone",
                            std::chrono::duration<double>(at - run.identityRequest).count());
            for (const std::string& error : run.identityErrors)
                std::printf("step 4's error: %s\n", error.c_str());
            for (const std::string& box : run.boxes)
                std::printf("error box: %s\n", box.c_str());
        }
        for (const std::string& fault : verdict.faults) {
            ADD_FAILURE() << "run " << i << " (VIRERORA_PULL_SEED=" << seed
                          << " VIRERORA_PULL_ONLY=" << i << "), pull " << PullPoint(plan) << " in "
                          << PhaseName(phase) << ": " << fault;
        }
        failed += verdict.faults.empty() ? 0 : 1;
    }

    PrintTable("Pulls after a random byte the device read", byBytes);
    PrintTable("Pulls at a random moment", byTime);
    for (const auto& [cause, count] : causes)
        std::printf("disagreement, %d runs: %s\n", count, cause.c_str());
    std::printf("runs with a broken rule: %d (seed %" PRIu64 ")\n", failed, seed);
}

} // namespace
