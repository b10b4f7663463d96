#include "PullCampaign.h"

#include "D2XXUnit.h"
#include "IoError.h"
#include "SimulatorLog.h"
#include "Wizard.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace campaign {

namespace {

constexpr std::uint8_t LeadIn = 0x00;
constexpr std::uint8_t Identify = 0x09;
constexpr std::uint8_t MainAnnounce = 0x07;
constexpr std::uint8_t DisplayAnnounce = 0x08;
constexpr std::uint8_t Start = 0x0A;

// Far beyond an update with its 43-second flash wait, replug and the owner's last steps.
constexpr std::chrono::minutes RunLimit{10};
// Event passes within one run; a wait that never lets time pass would exceed it.
constexpr int MaxPasses = 2000000;

Bytes ReadFile(const std::string& name, std::size_t length)
{
    std::ifstream in(name, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < length)
        throw std::runtime_error(name + " holds fewer bytes than are sent");
    bytes.resize(length);
    return bytes;
}

struct Hang : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The window for the wizard and its event loop on the cable's virtual clock: the monitor's
// timer, the flash wait's timer and the modal error box, with the owner in front of it.
class Bench : private WizardWindow, private MessagePump {
public:
    Bench(const PullPlan& plan, PlayedRun& run)
        : plan_(plan)
        , run_(run)
        , wizard_(*this, *this)
    {
        D2XXUnit::ResetState();
        D2XXUnit::UseDriver(cable_.makeDriver());
        D2XXUnit::SetErrorBoxPresenter([this](const std::string& text) {
            run_.boxes.push_back(text);
            // The box is modal: events go on while the owner reads it.
            waitFor(plan_.boxReadFor);
        });
    }
    ~Bench() override
    {
        D2XXUnit::SetErrorBoxPresenter({});
        D2XXUnit::UseDriver(nullptr);
        D2XXUnit::ResetState();
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    InProcessCable& cable() { return cable_; }

    void play()
    {
        // Switched on in service mode with PC SETUP chosen, cable in, before the program starts.
        sim::DeviceModel& device = cable_.device();
        device.pressMode(cable_.seconds());
        for (int press = 0; press < 8 && device.state() == sim::DeviceState::Menu; ++press)
            device.pressSetup(cable_.seconds());
        const auto began = now();
        try {
            wizard_.Start();
            while (!closed_) {
                if (now() - began > RunLimit)
                    throw Hang("the update did not end within " + std::to_string(RunLimit.count()) +
                               " minutes");
                const WizardStep step = wizard_.Step();
                if (!wizard_.View().buttonEnabled || !willPress(step)) {
                    pressAt_.reset();
                    idle();
                    continue;
                }
                // The owner reads the window before pressing.
                if (!pressAt_)
                    pressAt_ = now() + plan_.reaction;
                if (now() < *pressAt_) {
                    idle();
                    continue;
                }
                pressAt_.reset();
                press(step);
            }
        } catch (const Hang& hang) {
            run_.hang = hang.what();
        } catch (const std::exception& error) {
            run_.crash = error.what();
        }
        run_.closed = closed_;
        // The device finishes what it does after the window has gone.
        cable_.runUntil(now() + std::chrono::minutes(1));
        run_.log = cable_.logText();
        run_.counts = cable_.counts();
    }

private:
    // --- the owner -----------------------------------------------------------------------
    bool willPress(WizardStep step) const
    {
        // FINISH waits until the monitor has seen the pulled cable back, so the run shows it.
        return step != WizardStep::Finish || !run_.pulled || sawBackAfterPlug();
    }

    bool sawBackAfterPlug() const
    {
        return run_.plugged && std::any_of(run_.monitorSaw.begin(), run_.monitorSaw.end(),
                                           [this](const auto& seen) {
                                               return seen.second && seen.first >= *run_.plugged;
                                           });
    }

    void press(WizardStep step)
    {
        if (step == WizardStep::ReadIdentity) {
            if (!identityAsked_) {
                identityAsked_ = true;
                run_.identityRequest = now();
                armPull();
            }
            cable_.pressFuncAt(now() + plan_.funcAfter);
        }
        try {
            wizard_.Press();
        } catch (const IoError& error) {
            run_.identityErrors.push_back(error.what());
        }
        if (step == WizardStep::Transfer) {
            run_.transferRan = true;
            const WizardView view = wizard_.View();
            run_.countdown = flashTimer_.has_value();
            run_.failureText = !run_.countdown && wizard_.Step() == WizardStep::Finish;
            run_.failureBytes = view.explanationBytes;
        }
        if (step == WizardStep::ReadIdentity && wizard_.Step() != WizardStep::ReadIdentity) {
            run_.serialShown = wizard_.View().device.serialNumber.value;
            run_.identityRead = now();
        }
        if (step == WizardStep::RemoveCable) {
            // Out it comes, once it is in.
            auto at = now();
            if (run_.pulled && !run_.plugged)
                at = *run_.pulled + plan_.replugAfter;
            cable_.pullAt(at + plan_.removeAfter, "removed by the owner");
        }
        notePull();
    }

    void armPull()
    {
        switch (plan_.kind) {
        case PullPlan::Kind::None: break;
        case PullPlan::Kind::Bytes: cable_.device().pullAfterBytes(plan_.byte); break;
        case PullPlan::Kind::Time:
            cable_.pullAt(now() + std::chrono::duration_cast<Clock::duration>(plan_.after),
                          "pulled by the campaign");
            break;
        }
    }

    // The campaign's pull is the first; the owner plugs the cable back in a while later.
    void notePull()
    {
        if (run_.pulled || !cable_.counts().firstPull)
            return;
        run_.pulled = cable_.counts().firstPull;
        cable_.plugAt(*run_.pulled + plan_.replugAfter);
    }

    // --- the event loop ------------------------------------------------------------------
    [[nodiscard]] std::optional<Clock::time_point> nextWindowEvent() const
    {
        std::optional<Clock::time_point> next = nextTick_;
        if (flashTimer_ && (!next || *flashTimer_ < *next))
            next = flashTimer_;
        return next;
    }

    void idle()
    {
        auto next = nextWindowEvent();
        for (const auto other : {cable_.nextEvent(), pressAt_})
            if (other && (!next || *other < *next))
                next = other;
        if (!next)
            throw Hang("nothing is left to happen and the window is still open");
        cable_.runUntil(*next);
        dispatch();
    }

    void dispatch()
    {
        if (dispatching_)
            return;
        dispatching_ = true;
        notePull();
        if (!run_.plugged)
            run_.plugged = cable_.counts().firstPlug;
        if (nextTick_ && *nextTick_ <= now()) {
            nextTick_ = now() + monitorInterval_;
            const bool was = wizard_.Connected();
            wizard_.MonitorTick();
            if (wizard_.Connected() != was)
                run_.monitorSaw.emplace_back(now(), wizard_.Connected());
        }
        if (flashTimer_ && *flashTimer_ <= now()) {
            flashTimer_.reset();
            wizard_.FlashTimerFired();
        }
        dispatching_ = false;
    }

    // MessagePump
    void processMessages() override
    {
        if (++passes_ > MaxPasses)
            throw Hang("the program waits without letting time pass");
        dispatch();
    }
    void waitFor(std::chrono::milliseconds duration) override
    {
        const auto until = now() + duration;
        do {
            auto next = nextWindowEvent();
            if (!next || *next > until)
                next = until;
            cable_.runUntil(*next);
            processMessages();
        } while (now() < until);
    }
    [[nodiscard]] Clock::time_point now() const override { return clock_.now(); }

    // WizardWindow
    void Show() override {}
    void StartMonitor(std::chrono::milliseconds interval) override
    {
        monitorInterval_ = interval;
        nextTick_ = now() + interval;
    }
    void StartFlashTimer(std::chrono::milliseconds wait) override { flashTimer_ = now() + wait; }
    void StopFlashTimer() override { flashTimer_.reset(); }
    void Close() override { closed_ = true; }
    void Record(const UpdateEvent& event) override
    {
        if (event.kind == UpdateEvent::Kind::Transfer)
            run_.reportedBytes = event.bytes;
    }

    const PullPlan& plan_;
    PlayedRun& run_;
    VirtualClock clock_;
    InProcessCable cable_{clock_};
    Wizard wizard_;
    std::chrono::milliseconds monitorInterval_{Wizard::MonitorInterval};
    std::optional<Clock::time_point> nextTick_;
    std::optional<Clock::time_point> flashTimer_;
    std::optional<Clock::time_point> pressAt_;
    bool closed_ = false;
    bool dispatching_ = false;
    bool identityAsked_ = false;
    int passes_ = 0;
};

// The log in order: each event with the count of bytes the device had read when it came.
struct LoggedEvent {
    std::size_t at = 0;
    std::string text;
};

std::vector<LoggedEvent> EventsByOffset(const std::string& log)
{
    std::vector<LoggedEvent> events;
    std::istringstream lines(log);
    std::size_t offset = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        double time = 0;
        std::string tag;
        fields >> time >> tag;
        if (tag == "RX") {
            std::size_t count = 0;
            fields >> count;
            offset += count;
        } else if (tag == "EV") {
            std::string text;
            std::getline(fields >> std::ws, text);
            events.push_back({offset, text});
        }
    }
    return events;
}

bool StartsWith(const std::string& text, const std::string& part)
{
    return text.rfind(part, 0) == 0;
}

// Image bytes the device took, by its last word on each image ("main image complete: 47522
// bytes, ...", "display image incomplete: 1234 of 23762 bytes ...").
std::uint64_t ImageBytesRead(const std::vector<LoggedEvent>& events)
{
    std::uint64_t main = 0;
    std::uint64_t display = 0;
    for (const LoggedEvent& event : events) {
        for (const auto& [prefix, into] :
             {std::pair{"main image ", &main}, std::pair{"display image ", &display}}) {
            if (!StartsWith(event.text, prefix))
                continue;
            const auto colon = event.text.find(": ");
            if (colon != std::string::npos)
                *into = std::strtoull(event.text.c_str() + colon + 2, nullptr, 10);
        }
    }
    return main + display;
}

} // namespace

const char* PhaseName(Phase phase)
{
    switch (phase) {
    case Phase::Identity: return "identity";
    case Phase::LastWarning: return "last warning";
    case Phase::FirstPause: return "first pause";
    case Phase::MainImage: return "main image";
    case Phase::SecondPause: return "second pause";
    case Phase::DisplayImage: return "display image";
    case Phase::StartFrame: return "start frame";
    case Phase::FlashWait: return "flash wait";
    }
    return "?";
}

Stream ExpectedStream(const std::string& mainFile, const std::string& displayFile)
{
    Stream stream;
    stream.mainLength = sim::MainImageLength;
    stream.displayLength = sim::DisplayImageLength;
    const Bytes main = ReadFile(mainFile, stream.mainLength);
    const Bytes display = ReadFile(displayFile, stream.displayLength);
    stream.identity = Join({FrameBytes(LeadIn), FrameBytes(Identify)});
    stream.transfer = Join({FrameBytes(LeadIn), FrameBytes(MainAnnounce)});
    stream.mainImageAt = stream.transfer.size();
    Append(stream.transfer, main);
    Append(stream.transfer, Join({FrameBytes(LeadIn), FrameBytes(DisplayAnnounce)}));
    stream.displayImageAt = stream.transfer.size();
    Append(stream.transfer, display);
    Append(stream.transfer, Join({FrameBytes(LeadIn), FrameBytes(Start)}));
    return stream;
}

Phase PhaseOfByte(const Stream& stream, std::uint64_t n)
{
    const std::uint64_t identity = stream.identity.size();
    if (n <= identity)
        return Phase::Identity;
    const std::uint64_t at = n - identity - 1; // index into the transfer
    if (at < stream.mainImageAt)
        return Phase::FirstPause;
    if (at < stream.mainImageAt + stream.mainLength)
        return Phase::MainImage;
    if (at < stream.displayImageAt)
        return Phase::SecondPause;
    if (at < stream.displayImageAt + stream.displayLength)
        return Phase::DisplayImage;
    return Phase::StartFrame;
}

Phase PhaseOfMoment(const std::vector<Clock::duration>& boundaries, std::chrono::nanoseconds after)
{
    // Each phase up to its boundary; an image's and the start frame's last byte still belong to
    // them.
    static constexpr std::array<std::pair<Phase, bool>, 7> upTo = {{
        {Phase::Identity, false},
        {Phase::LastWarning, false},
        {Phase::FirstPause, false},
        {Phase::MainImage, true},
        {Phase::SecondPause, false},
        {Phase::DisplayImage, true},
        {Phase::StartFrame, true},
    }};
    for (std::size_t i = 0; i < upTo.size() && i < boundaries.size(); ++i) {
        const auto [phase, inclusive] = upTo[i];
        if (after < boundaries[i] || (inclusive && after == boundaries[i]))
            return phase;
    }
    return Phase::FlashWait;
}

PlayedRun Play(const PullPlan& plan, const Stream& stream)
{
    PlayedRun run;
    Bench bench(plan, run);
    InProcessCable& cable = bench.cable();
    // Marks on the counts, so an undisturbed run gives the phases' boundaries.
    const std::uint64_t identity = stream.identity.size();
    const std::uint64_t mainFirst = identity + stream.mainImageAt + 1;
    const std::uint64_t mainLast = identity + stream.mainImageAt + stream.mainLength;
    const std::uint64_t displayFirst = identity + stream.displayImageAt + 1;
    const std::uint64_t displayLast = identity + stream.displayImageAt + stream.displayLength;
    const std::uint64_t startLast = identity + stream.transfer.size();
    cable.markHostWrote(identity + 1);
    for (const std::uint64_t mark : {mainFirst, mainLast, displayFirst, displayLast, startLast})
        cable.markDeviceRead(mark);
    bench.play();
    if (run.identityRead)
        run.boundaries.push_back(*run.identityRead - run.identityRequest);
    if (const auto first = cable.hostWroteAt(identity + 1))
        run.boundaries.push_back(*first - run.identityRequest);
    for (const std::uint64_t mark : {mainFirst, mainLast, displayFirst, displayLast, startLast})
        if (const auto at = cable.deviceReadAt(mark))
            run.boundaries.push_back(*at - run.identityRequest);
    return run;
}

Verdict Judge(const PlayedRun& run, const Stream& stream, const PullPlan& plan,
              std::optional<Phase> phase, std::uint16_t serial)
{
    Verdict verdict;
    simlog::SimLog log;
    std::istringstream text(run.log);
    if (const std::string error = simlog::ParseSimLog(text, log); !error.empty())
        verdict.faults.push_back("the log does not read: " + error);
    const std::vector<LoggedEvent> events = EventsByOffset(run.log);

    // A start frame only after the whole stream before it, byte for byte, over one connection.
    const std::size_t length = stream.transfer.size();
    for (const LoggedEvent& event : events) {
        if (StartsWith(event.text, "flashing for"))
            verdict.deviceFlashes = true;
        if (event.text != "frame CmdStartUpdate")
            continue;
        verdict.deviceGotStart = true;
        const std::size_t end = event.at;
        bool whole = end >= length && end <= log.rx.size() &&
                     std::equal(stream.transfer.begin(), stream.transfer.end(),
                                log.rx.begin() + static_cast<std::ptrdiff_t>(end - length));
        for (const LoggedEvent& other : events) {
            const bool cableEvent = StartsWith(other.text, "unplugged") ||
                                    other.text == "connected" || other.text == "plugged";
            if (cableEvent && other.at > end - std::min(end, length) && other.at < end)
                whole = false;
        }
        if (!whole) {
            verdict.streamWhole = false;
            verdict.faults.push_back("a start frame reached the device at its byte " +
                                     std::to_string(end) +
                                     " without the whole stream before it over one connection");
        }
    }

    // The window's story against the device's.
    if (!run.transferRan && run.hang.empty() && run.crash.empty())
        verdict.faults.push_back("the transfer never ran");
    if (run.transferRan) {
        verdict.agrees = run.countdown == verdict.deviceGotStart;
        if (!run.countdown && !run.failureText)
            verdict.faults.push_back("the window shows neither the countdown nor a failure");
        if (run.countdown && verdict.deviceGotStart && !verdict.deviceFlashes)
            verdict.faults.push_back(
                "the window counts down to a flash the device refused (its images broken)");
    }
    if (!verdict.agrees) {
        const std::uint64_t sent =
            stream.identity.size() * (1 + run.identityErrors.size()) + stream.transfer.size();
        if (run.countdown && run.counts.lostInFifo > 0 && run.counts.hostWrote >= sent)
            verdict.cause = "every write was reported done, but the bridge still held the "
                            "start frame when the cable came out";
        else
            verdict.faults.push_back(std::string("the window ") +
                                     (run.countdown ? "counts down" : "says the transfer failed") +
                                     " while the device " +
                                     (verdict.deviceGotStart ? "got" : "never got") +
                                     " the start frame, for no known cause");
    }

    // The count the window and the record give: no fewer image bytes than the device took, no
    // more than it took and the bridge still held.
    if (run.reportedBytes) {
        const std::uint64_t read = ImageBytesRead(events);
        if (*run.reportedBytes < read || *run.reportedBytes > read + run.counts.lostInFifo)
            verdict.faults.push_back("the transfer reports " + std::to_string(*run.reportedBytes) +
                                     " image bytes written; the device took " +
                                     std::to_string(read) + " and the bridge held " +
                                     std::to_string(run.counts.lostInFifo));
    }

    // Nothing hangs or crashes.
    if (!run.hang.empty())
        verdict.faults.push_back("hang: " + run.hang);
    if (!run.crash.empty())
        verdict.faults.push_back("crash: " + run.crash);
    if (!run.boxes.empty() && run.countdown)
        verdict.faults.push_back("an error box in a transfer that completed: " + run.boxes[0]);

    // A pull inside the identity exchange: step 4's error, and then the whole update, exact.
    // Once the answer has reached the bridge the exchange has what it needs, and a pull is met
    // by the transfer instead.
    const auto answered = std::find_if(events.begin(), events.end(), [](const LoggedEvent& e) {
        return e.text == "identity answered";
    });
    const auto unplugged = std::find_if(events.begin(), events.end(), [](const LoggedEvent& e) {
        return StartsWith(e.text, "unplugged");
    });
    const bool answeredFirst = answered < unplugged;
    if (phase == Phase::Identity && run.identityErrors.empty() && !answeredFirst)
        verdict.faults.push_back("a pull before the device answered, without step 4's error");
    if (!run.identityErrors.empty() && answeredFirst)
        verdict.faults.push_back("step 4's error though the device had answered: " +
                                 run.identityErrors[0]);
    if (!run.identityErrors.empty()) {
        if (phase != Phase::Identity)
            verdict.faults.push_back("step 4's error outside the identity exchange: " +
                                     run.identityErrors[0]);
        if (!run.countdown || !verdict.deviceFlashes || !verdict.streamWhole)
            verdict.faults.push_back("step 4 repeated after the replug did not complete");
        if (run.serialShown != std::to_string(serial))
            verdict.faults.push_back("the repeated step 4 shows serial number \"" +
                                     run.serialShown + "\"");
    }

    // The monitor sees the cable go and come back.
    if (plan.kind != PullPlan::Kind::None && run.pulled) {
        const auto gone =
            std::find_if(run.monitorSaw.begin(), run.monitorSaw.end(), [&](const auto& seen) {
                return !seen.second && seen.first >= *run.pulled;
            });
        const bool back = gone != run.monitorSaw.end() && run.plugged &&
                          std::any_of(gone, run.monitorSaw.end(), [&](const auto& seen) {
                              return seen.second && seen.first >= *run.plugged;
                          });
        if (gone == run.monitorSaw.end())
            verdict.faults.push_back("the monitor never saw the cable go");
        else if (!back)
            verdict.faults.push_back("the monitor never saw the cable come back");
    }
    if (plan.kind != PullPlan::Kind::None && !run.pulled)
        verdict.faults.push_back("the cable was never pulled");
    return verdict;
}

} // namespace campaign
