/*
 * Judges an update campaign from three text streams: the plan, the simulator's log and the guest's
 * console. Judge has the log and console cut into maps keyed by run number, then hands each
 * planned run and its two entries to JudgeRun; Format renders the resulting report. The plan
 * decides what is judged, so a run found only in the log or the console leaves no trace in the
 * report. Failed checks pile up as strings in the verdict and the later checks still run, except
 * when the run has no log mark or no exit code. Disagreements are kept apart from failures and do
 * not affect ok().
 */
#include "PullJudge.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

namespace pulljudge {

namespace {

using namespace streamcheck;
using Bytes = std::vector<std::uint8_t>;

// The row order of Format's table, with NoPull last although the enum declares it first. A phase
// left out here would drop its runs from the table without a message.
constexpr std::array<Phase, 8> Phases = {Phase::Identity,    Phase::FirstPause,   Phase::MainImage,
                                         Phase::SecondPause, Phase::DisplayImage, Phase::StartFrame,
                                         Phase::FlashWait,   Phase::NoPull};

// What crossed one connection of the cable, from "connected" to the link's end.
struct Piece {
    // Joined from the RX lines in log order, so an offset in it is an offset in what this
    // connection carried.
    Bytes rx;
    std::optional<double> answeredAt; // the device's first write
    // Once set, later EV lines no longer change the piece.
    std::optional<double> endedAt;
    bool pulledByCount = false; // the simulator's own pull after N bytes
    bool startFrame = false;
    bool flashing = false;
    // The log's whole "not flashing" text, quoted in the failure when a start frame led to no
    // flashing.
    std::string notFlashing;
};

struct RunLog {
    std::vector<Piece> pieces;
    // The first RX of the run over whichever connection, and the zero point of pullSeconds.
    std::optional<double> firstRx;
};

struct RunConsole {
    std::vector<std::string> lines;
    // Empty until the run's end line is seen, which is how JudgeRun recognises a run that never
    // ended.
    std::optional<int> exitCode;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Two digits make one byte, so "0aff" gives 10 and 255. An odd last digit is dropped by the loop's
// bound, and std::stoul throws on a pair that does not start as a number.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The simulator's log cut at each "note run K" mark.
std::map<int, RunLog> ReadRuns(std::istream& in)
{
    static const std::regex mark(R"(^note run (\d+) )");
    std::map<int, RunLog> runs;
    // Points into the map. Adding further runs does not move std::map's elements, so the pointer
    // stays valid.
    RunLog* run = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double time = 0;
        std::string tag;
        if (!(fields >> time >> tag))
            continue;
        std::string rest;
        // Skipping the blanks first matters: the tests below compare the text from its first
        // character.
        std::getline(fields >> std::ws, rest);
        std::smatch match;
        if (tag == "EV" && std::regex_search(rest, match, mark)) {
            // A mark repeated with the same number continues the entry already there.
            run = &runs[std::stoi(match[1])];
            continue;
        }
        if (run == nullptr)
            continue;
        // Fetched afresh for each line, because emplace_back may move the pieces and leave an
        // older pointer dangling.
        Piece* piece = run->pieces.empty() ? nullptr : &run->pieces.back();
        if (tag == "EV" && rest == "connected") {
            run->pieces.emplace_back();
        } else if (tag == "RX" && piece != nullptr) {
            // The hex starts after the first space; the field before it is skipped. Without a
            // space no bytes are added, but firstRx is still set.
            const std::size_t space = rest.find(' ');
            const Bytes bytes = FromHex(space == std::string::npos ? "" : rest.substr(space + 1));
            piece->rx.insert(piece->rx.end(), bytes.begin(), bytes.end());
            if (!run->firstRx)
                run->firstRx = time;
        } else if (tag == "TX" && piece != nullptr) {
            if (!piece->answeredAt)
                piece->answeredAt = time;
        } else if (tag == "EV" && piece != nullptr && !piece->endedAt) {
            // These events count only while the connection is open, so the first end wins: a
            // "disconnected" after "unplugged" does not shift the time. For the same reason the
            // count mark has to come before the end in the log.
            if (rest.starts_with("cable pulled after"))
                piece->pulledByCount = true;
            else if (rest == "frame CmdStartUpdate")
                piece->startFrame = true;
            else if (rest.starts_with("flashing for"))
                piece->flashing = true;
            else if (rest.starts_with("not flashing"))
                piece->notFlashing = rest;
            else if (rest == "unplugged" || rest.starts_with("disconnected"))
                piece->endedAt = time;
        }
    }
    return runs;
}

// The console cut at "run K begins" and "run K exit code X".
std::map<int, RunConsole> ReadConsole(std::istream& in)
{
    static const std::regex begins(R"(\] run (\d+) begins)");
    static const std::regex ends(R"(\] run (\d+) exit code (\d+))");
    std::map<int, RunConsole> runs;
    RunConsole* run = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        // std::getline leaves the carriage return of a CRLF line in place.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::smatch match;
        if (std::regex_search(line, match, begins)) {
            run = &runs[std::stoi(match[1])];
        } else if (std::regex_search(line, match, ends)) {
            // The code goes to the run the line names. Clearing the pointer then drops whatever
            // the console prints between two runs.
            runs[std::stoi(match[1])].exitCode = std::stoi(match[2]);
            run = nullptr;
        } else if (run != nullptr) {
            run->lines.push_back(line);
        }
    }
    return runs;
}

// Lines of another shape are skipped. Order and duplicates are kept, so a run listed twice is
// judged twice.
std::vector<Plan> ReadPlan(std::istream& in)
{
    static const std::regex draw(R"(^run (\d+): pull in (.+), replug after (.*)$)");
    std::vector<Plan> plans;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch match;
        if (std::regex_search(line, match, draw))
            plans.push_back({std::stoi(match[1]), match[2], match[3]});
    }
    return plans;
}

// The first console line at or after `from` holding `part`; lines.size() when none.
std::size_t Find(const RunConsole& console, const std::string& part, std::size_t from = 0)
{
    // A start at lines.size() is allowed and finds nothing, which lets one search begin at the
    // result of another.
    for (std::size_t i = from; i < console.lines.size(); ++i) {
        if (Contains(console.lines[i], part))
            return i;
    }
    return console.lines.size();
}

// Returns an empty text when got is a prefix of want, and so also when got is empty. With a
// 10-byte want, 12 bytes that begin with it give "12 bytes, more than the stream's 10".
std::string Mismatch(const Bytes& got, const Bytes& want)
{
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (g == got.end())
        return {};
    char text[120];
    if (w == want.end())
        std::snprintf(text, sizeof text, "%zu bytes, more than the stream's %zu", got.size(),
                      want.size());
    else
        std::snprintf(text, sizeof text, "%zu bytes, first difference at offset %td", got.size(),
                      g - got.begin());
    return text;
}

// Image bytes among the first `read` bytes of the stream.
std::size_t ImageBytes(std::size_t read)
{
    // The overlap of the first read bytes with [begin, end): for 100 to 200, a read of 150 gives
    // 50 and one of 250 gives 100. The comparison keeps the unsigned subtraction from wrapping
    // when read is below begin.
    const auto within = [read](std::size_t begin, std::size_t end) {
        return read > begin ? std::min(read, end) - begin : 0;
    };
    return within(MainStart, MainEnd) + within(DisplayStart, DisplayEnd);
}

// The last matching line wins, and without one the verdict keeps None and zeros. A line reading
// outcome: countdown, 1000 Bytes, sent "996 Bytes" gives 1000 for both figures. A kind not listed
// below becomes None, though its figures are stored.
void ReadOutcome(const RunConsole& console, RunVerdict& verdict)
{
    static const std::regex outcome(R"(outcome: ([a-z ]+), (\d+) Bytes, sent "(\d+) Bytes")");
    for (const std::string& line : console.lines) {
        std::smatch match;
        if (!std::regex_search(line, match, outcome))
            continue;
        verdict.explainedBytes = static_cast<std::uint32_t>(std::stoul(match[2]));
        // The Sent row shows the image bytes reported written less 4.
        verdict.windowBytes = static_cast<std::uint32_t>(std::stoul(match[3])) + 4;
        const std::string kind = match[1];
        verdict.outcome = kind == "countdown"             ? Outcome::Countdown
                          : kind == "transfer failed"     ? Outcome::TransferFailed
                          : kind == "start not confirmed" ? Outcome::StartNotConfirmed
                                                          : Outcome::None;
    }
}

// Finds the pull first, since the phase, the identity check and the monitor check depend on it,
// then checks the stream, the console and finally the window against the device. A null log or
// console means that source has no entry for the run.
RunVerdict JudgeRun(const Plan& plan, const RunLog* log, const RunConsole* console,
                    const Bytes& expected)
{
    RunVerdict verdict;
    verdict.run = plan.run;
    verdict.draw = plan.draw;
    const auto fail = [&verdict](std::string what) {
        verdict.failed.push_back(std::move(what));
    };
    // Everything below dereferences both pointers and the exit code, so this return has to come
    // first. Such a run keeps phase NoPull.
    if (log == nullptr || console == nullptr || !console->exitCode) {
        fail(log == nullptr ? "the simulator's log has no mark for the run"
                            : "the run never ended on the guest's console");
        verdict.story = "did not end";
        return verdict;
    }

    // The pull: the first connection that ended before the owner's removal at step 7. A pull
    // drawn in bytes is the simulator's own; one drawn in time is the first unplug.
    const bool inBytes = plan.draw.starts_with("bytes");
    std::optional<std::size_t> pulled;
    for (std::size_t i = 0; i < log->pieces.size() && !pulled; ++i) {
        const Piece& piece = log->pieces[i];
        if (piece.endedAt && (!inBytes || piece.pulledByCount))
            pulled = i;
    }
    // Without a pull the phase stays NoPull, deviceRead stays 0 and the monitor check is skipped.
    if (pulled) {
        const Piece& piece = log->pieces[*pulled];
        verdict.deviceRead = piece.rx.size();
        verdict.phase = PhaseOf(piece.rx.size());
        if (log->firstRx)
            verdict.pullSeconds = *piece.endedAt - *log->firstRx;
    }

    // The stream, exact over every connection.
    bool startRefused = false;
    for (std::size_t i = 0; i < log->pieces.size(); ++i) {
        const Piece& piece = log->pieces[i];
        // Each connection is compared from the stream's first byte, not from where the previous
        // one stopped. One that carried nothing passes.
        if (const std::string wrong = Mismatch(piece.rx, expected); !wrong.empty())
            fail("connection " + std::to_string(i + 1) +
                 ": what the device read is no prefix of the update stream: " + wrong);
        // A cut-off stream passes the prefix check too, so a start frame also needs the full
        // length.
        if (piece.startFrame && piece.rx.size() != expected.size())
            fail("connection " + std::to_string(i + 1) + ": a start frame after " +
                 std::to_string(piece.rx.size()) + " bytes, not after the whole stream");
        if (piece.startFrame && !piece.flashing)
            fail("the device read the start frame but did not flash: " + piece.notFlashing);
        verdict.deviceStarted = verdict.deviceStarted || piece.flashing;
        startRefused = startRefused || (piece.startFrame && !piece.flashing);
    }

    // The guest's run.
    const RunConsole& run = *console;
    if (*run.exitCode != 0)
        fail("the guest updater ended with exit code " + std::to_string(*run.exitCode));
    if (Find(run, "] watchdog:") < run.lines.size())
        fail("the guest's watchdog fired");
    if (const std::size_t gaveUp = Find(run, "owner: gave up"); gaveUp < run.lines.size())
        fail(run.lines[gaveUp].substr(run.lines[gaveUp].find("owner:")));
    // Has to run before the step 4 checks and the switch, which read the outcome it sets.
    ReadOutcome(run, verdict);

    // Step 4: an error while the exchange ran; after the replug, step 4 again and the update
    // complete and exact.
    const std::size_t error = Find(run, "identity failed:");
    verdict.stepFourError = error < run.lines.size();
    // Once the whole answer is out, the capture may end with it on the failing read (status 4
    // with the answer's bytes) and show a right identity; before it, it cannot.
    if (verdict.phase == Phase::Identity && pulled && !log->pieces[*pulled].answeredAt &&
        !verdict.stepFourError)
        fail("the pull came before the device's answer, but step 4 gave no error");
    if (verdict.stepFourError) {
        // Searching from the error line on keeps an identity shown before the error from counting
        // as the repeat.
        const bool repeated = Find(run, "identity: model", error) < run.lines.size();
        // Looks from the pulled connection onwards, or from the first one when no pull was found.
        const bool complete =
            std::any_of(log->pieces.begin() + static_cast<std::ptrdiff_t>(pulled.value_or(0)),
                        log->pieces.end(), [&expected](const Piece& piece) {
                            return piece.flashing && piece.rx == expected;
                        });
        if (!repeated || verdict.outcome != Outcome::Countdown || !complete)
            fail("after step 4's error and the replug, step 4 repeated did not lead to a complete, "
                 "exact update");
    }
    // A run with step 4's error has already been held to a countdown above.
    if (verdict.outcome == Outcome::None && !verdict.stepFourError)
        fail("no transfer ran and step 4 gave no error");

    // The monitor: the device gone, then back.
    if (pulled) {
        // If the device never went, gone is lines.size() and the second search fails too, so one
        // test covers both. A "connected" before the loss does not count.
        const std::size_t gone = Find(run, "monitor: device gone");
        if (Find(run, "monitor: connected", gone) >= run.lines.size())
            fail("the monitor did not see the cable go and come back");
    }

    // The window's story against the device's.
    const std::size_t imageRead = ImageBytes(verdict.deviceRead);
    char cause[320];
    switch (verdict.outcome) {
    case Outcome::Countdown:
        // Stories are fixed texts without figures, since Format groups runs by equal text. Figures
        // belong in the disagreement.
        verdict.story = verdict.stepFourError   ? "step 4's error, then countdown, device flashes"
                        : verdict.deviceStarted ? "countdown, device flashes"
                        : startRefused          ? "countdown, device refused the start"
                                                : "countdown, no start frame at the device";
        if (startRefused && !verdict.deviceStarted) {
            verdict.disagreement = "the transfer went on over the connection after the replug, "
                                   "and the device, which had lost what came before with the "
                                   "old one, refused the start frame";
        } else if (!verdict.deviceStarted) {
            // With a stream of 1000 bytes, 700 read, 900 image bytes reported and 650 of them
            // read, this names the last 300 bytes, 250 of them image bytes. The comparison in the
            // last argument avoids an unsigned wrap.
            std::snprintf(cause, sizeof cause,
                          "every write was reported done (%u image bytes), but the device read "
                          "%zu of the stream's %zu bytes: the chip took the last %zu (%zu of them "
                          "image bytes), the start frame among them, and they never reached the "
                          "device",
                          verdict.windowBytes, verdict.deviceRead, expected.size(),
                          expected.size() - verdict.deviceRead,
                          verdict.windowBytes > imageRead ? verdict.windowBytes - imageRead : 0);
            verdict.disagreement = cause;
        }
        break;
    case Outcome::TransferFailed:
        verdict.story = verdict.deviceStarted ? "failure text, device flashes" : "failure text";
        if (verdict.deviceStarted) {
            std::snprintf(cause, sizeof cause,
                          "a write was reported short (%u image bytes counted), yet the device "
                          "read the whole stream and flashes",
                          verdict.explainedBytes);
            verdict.disagreement = cause;
        }
        break;
    case Outcome::StartNotConfirmed:
        // Neither case is a disagreement, as the window makes no claim about whether the device
        // started.
        verdict.story = verdict.deviceStarted ? "start not confirmed, device flashes"
                                              : "start not confirmed, device did not start";
        break;
    case Outcome::None:
        verdict.story = verdict.stepFourError ? "step 4's error, no transfer" : "no outcome";
        break;
    }
    return verdict;
}

} // namespace

const char* PhaseName(Phase phase)
{
    switch (phase) {
    case Phase::NoPull: return "no pull";
    case Phase::Identity: return "identity";
    case Phase::FirstPause: return "first pause";
    case Phase::MainImage: return "main image";
    case Phase::SecondPause: return "second pause";
    case Phase::DisplayImage: return "display image";
    case Phase::StartFrame: return "start frame";
    case Phase::FlashWait: return "flash wait";
    }
    return "?";
}

// The tests rely on the limits rising in this order. A read of exactly MainStart is still the
// first pause, while exactly MainEnd is already the second; nothing read at all counts as
// Identity.
Phase PhaseOf(std::size_t read)
{
    if (read <= IdentityEnd)
        return Phase::Identity;
    if (read <= MainStart)
        return Phase::FirstPause;
    if (read < MainEnd)
        return Phase::MainImage;
    if (read <= DisplayStart)
        return Phase::SecondPause;
    if (read < DisplayEnd)
        return Phase::DisplayImage;
    if (read < StreamEnd)
        return Phase::StartFrame;
    return Phase::FlashWait;
}

bool Report::ok() const
{
    // std::all_of is true for an empty range, so a report without runs needs its own test to fail.
    return failed.empty() && !runs.empty() &&
           std::all_of(runs.begin(), runs.end(),
                       [](const RunVerdict& run) { return run.failed.empty(); });
}

Report Judge(std::istream& simLog, std::istream& console, std::istream& plan, const Images& images)
{
    Report report;
    const std::vector<Plan> plans = ReadPlan(plan);
    const std::map<int, RunLog> logs = ReadRuns(simLog);
    const std::map<int, RunConsole> consoles = ReadConsole(console);
    if (plans.empty())
        report.failed.push_back("the plan names no run");
    // Built once and shared, as the expected stream depends only on the images.
    const Bytes expected = ExpectedStream(images);
    for (const Plan& run : plans) {
        const auto log = logs.find(run.run);
        const auto guest = consoles.find(run.run);
        report.runs.push_back(JudgeRun(run, log == logs.end() ? nullptr : &log->second,
                                       guest == consoles.end() ? nullptr : &guest->second,
                                       expected));
    }
    return report;
}

std::string Format(const Report& report)
{
    std::ostringstream out;
    std::vector<std::string> stories;
    std::map<std::pair<Phase, std::string>, int> counts;
    int disagreements = 0;
    for (const RunVerdict& run : report.runs) {
        out << "run " << run.run << ": pull in " << run.draw << " -> " << PhaseName(run.phase)
            << ", the device read " << run.deviceRead << " bytes";
        if (run.pullSeconds) {
            char seconds[48];
            std::snprintf(seconds, sizeof seconds, ", %.3f s after the identity request",
                          *run.pullSeconds);
            out << seconds;
        }
        out << "; " << run.story << "; " << (run.failed.empty() ? "ok" : "FAIL") << '\n';
        for (const std::string& failure : run.failed)
            out << "  FAIL: " << failure << '\n';
        if (!run.disagreement.empty()) {
            ++disagreements;
            out << "  disagreement: " << run.disagreement << '\n';
        }
        // Columns follow the order in which stories first appear, which the sorted map of counts
        // would not preserve.
        if (std::find(stories.begin(), stories.end(), run.story) == stories.end())
            stories.push_back(run.story);
        ++counts[{run.phase, run.story}];
    }
    for (const std::string& failure : report.failed)
        out << "FAIL: " << failure << '\n';

    out << "\n| Pulled in |";
    for (const std::string& story : stories)
        out << ' ' << story << " |";
    out << " runs |\n|---|";
    // Runs once more than there are stories, for the runs column: two stories give four columns
    // with the phase's own.
    for (std::size_t i = 0; i <= stories.size(); ++i)
        out << "---|";
    out << '\n';
    for (const Phase phase : Phases) {
        int total = 0;
        std::ostringstream row;
        for (const std::string& story : stories) {
            // Uses find because operator[] would insert a zero entry for each pair that never
            // occurred.
            const auto found = counts.find({phase, story});
            const int n = found == counts.end() ? 0 : found->second;
            total += n;
            row << ' ' << n << " |";
        }
        // A phase in which no run was pulled gets no row.
        if (total > 0)
            out << "| " << PhaseName(phase) << " |" << row.str() << ' ' << total << " |\n";
    }
    const auto failedRuns =
        std::count_if(report.runs.begin(), report.runs.end(),
                      [](const RunVerdict& run) { return !run.failed.empty(); });
    out << "\nruns " << report.runs.size() << ", failed " << failedRuns << ", disagreements "
        << disagreements << '\n';
    return out.str();
}

} // namespace pulljudge
