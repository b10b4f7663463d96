// One update on the in-process cable with the cable pulled once at a chosen point, played by an
// owner who presses on whenever the button is enabled, and the run judged afterwards from the
// simulator's log and what the window showed.
#pragma once

#include "Bytes.h"
#include "InProcessCable.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace campaign {

using Clock = InProcessCable::Clock;
using std::chrono::milliseconds;

// Where the update stands when the cable comes out.
enum class Phase {
    Identity,
    LastWarning, // between the identity exchange and the transfer's first write
    FirstPause,
    MainImage,
    SecondPause,
    DisplayImage,
    StartFrame,
    FlashWait,
};
inline constexpr int PhaseCount = 8;
[[nodiscard]] const char* PhaseName(Phase phase);

struct PullPlan {
    enum class Kind { None, Bytes, Time };
    Kind kind = Kind::None;
    // Bytes: the cable comes out once the device has read this many bytes from the identity
    // request on. Time: this long after the identity request.
    std::uint64_t byte = 0;
    std::chrono::nanoseconds after{};
    // The owner: each press this long after the button is enabled; the cable back in this long
    // after the pull; FUNC on the device this long after pressing for the identity; the cable
    // removed this long after the step that asks for it; an error box read and closed in this
    // long.
    milliseconds reaction{500};
    milliseconds replugAfter{2000};
    milliseconds funcAfter{800};
    milliseconds removeAfter{1000};
    milliseconds boxReadFor{1500};
};

// Every byte the device reads in an undisturbed update, in order, from the identity request on.
struct Stream {
    Bytes identity;                 // lead-in and identify
    Bytes transfer;                 // the two announcements and images, then lead-in and start
    std::size_t mainImageAt = 0;    // in transfer
    std::size_t displayImageAt = 0; // in transfer
    std::size_t mainLength = 0;
    std::size_t displayLength = 0;
};
// From the image files the program carries.
[[nodiscard]] Stream ExpectedStream(const std::string& mainFile, const std::string& displayFile);

// The phase that holds the device's n-th byte (from 1) of the identity request on.
[[nodiscard]] Phase PhaseOfByte(const Stream& stream, std::uint64_t n);

struct PlayedRun {
    std::string log;
    // The window
    bool closed = false;
    std::string hang; // why the run never ended; empty when it did
    std::string crash;
    std::vector<std::string> identityErrors;
    bool transferRan = false;
    bool countdown = false;   // the flash wait started: the window counts down to the flash
    bool failureText = false; // the window says the transfer failed
    std::uint32_t failureBytes = 0;
    // What the wizard told the run's record of the transfer: image bytes reported written.
    std::optional<std::uint32_t> reportedBytes;
    std::string serialShown;
    std::vector<std::string> boxes;
    // The monitor's view of the cable: when it saw the device come (true) or go (false).
    std::vector<std::pair<Clock::time_point, bool>> monitorSaw;
    // The cable
    Clock::time_point identityRequest{};
    std::optional<Clock::time_point> identityRead; // the step-4 press that read it returned
    std::optional<Clock::time_point> pulled;
    std::optional<Clock::time_point> plugged;
    InProcessCable::Counts counts;
    // When an undisturbed run reached each boundary between the phases (from the identity
    // request on): the identity exchange's end, the transfer's first write, then the device's
    // first and last byte of each image and its last byte of the start frame.
    std::vector<Clock::duration> boundaries;
};

// Plays one update; settings for the device are its defaults, which the images fit.
[[nodiscard]] PlayedRun Play(const PullPlan& plan, const Stream& stream);

// The phase a moment falls in, by an undisturbed run's boundaries.
[[nodiscard]] Phase PhaseOfMoment(const std::vector<Clock::duration>& boundaries,
                                  std::chrono::nanoseconds after);

// The judgement of one run.
struct Verdict {
    bool deviceGotStart = false;     // the device read a start frame
    bool deviceFlashes = false;      // and flashes the images it received
    bool streamWhole = true;         // every start frame came after the whole stream, unbroken
    bool agrees = true;              // countdown exactly when the device got the start frame
    std::string cause;               // of a disagreement, when it is a known one
    std::vector<std::string> faults; // broken rules; empty for a good run
};
[[nodiscard]] Verdict Judge(const PlayedRun& run, const Stream& stream, const PullPlan& plan,
                            std::optional<Phase> phase, std::uint16_t serial);

} // namespace campaign
