// Judges the pull campaign: one guest boot ran many updates, the cable pulled once in each at a
// drawn point. Every run is judged on its own from its stretch of the simulator's log (from its
// "note run K" mark) and of the guest's console (from "run K begins" to "run K exit code"):
//   - what the device read over each connection is the update stream from its start, byte for
//     byte, so a start frame reached the device only after the whole stream before it;
//   - the window's outcome agrees with the device: the countdown only when the device got the
//     start frame, a failure text when it did not (a disagreement is counted, not failed: USB
//     lets a library report bytes written that the device never read);
//   - the run ended with exit code 0, no watchdog, no owner who gave up;
//   - a pull while the identity exchange ran gives step 4's error, and after the replug step 4
//     repeated leads to an exact, complete update;
//   - the monitor saw the cable go and come back.
#pragma once

#include "StreamCheck.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace pulljudge {

// Where in the exchange the cable came out, by what the device had read when it did.
enum class Phase {
    NoPull,
    Identity,   // up to the identity request's last byte, and the answer
    FirstPause, // the main image's announcement read, its image not yet begun
    MainImage,
    SecondPause, // the main image complete, the display image not yet begun
    DisplayImage,
    StartFrame, // the display image complete, the start frame not
    FlashWait,  // the whole stream read
};
[[nodiscard]] const char* PhaseName(Phase phase);
[[nodiscard]] Phase PhaseOf(std::size_t deviceRead);

// What the window told the owner after the transfer, as the guest's console has it.
enum class Outcome { None, Countdown, TransferFailed, StartNotConfirmed };

struct Plan {
    int run = 0;
    std::string draw; // "time at 2500 ms" or "bytes at 1311 bytes"
    std::string replug;
};

struct RunVerdict {
    int run = 0;
    std::string draw;
    Phase phase = Phase::NoPull;
    std::size_t deviceRead = 0;        // bytes read over the connection the pull ended
    std::optional<double> pullSeconds; // after the run's identity request
    Outcome outcome = Outcome::None;
    std::uint32_t windowBytes = 0;    // image bytes reported written: the Sent row plus 4
    std::uint32_t explainedBytes = 0; // the figure the failure text quotes
    bool stepFourError = false;
    bool deviceStarted = false; // the device read a start frame and flashes
    std::string story;          // the run's row heading in the table
    std::string disagreement;   // empty when the window and the device agree
    std::vector<std::string> failed;
};

struct Report {
    std::vector<RunVerdict> runs;
    std::vector<std::string> failed; // about the campaign as a whole
    [[nodiscard]] bool ok() const;
};

[[nodiscard]] Report Judge(std::istream& simLog, std::istream& console, std::istream& plan,
                           const streamcheck::Images& images);

// One line per run, the disagreements with their causes, and the table of phases against
// outcomes in Markdown.
[[nodiscard]] std::string Format(const Report& report);

} // namespace pulljudge
