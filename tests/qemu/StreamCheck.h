// Judges a virerora-sim log after a run through the QEMU guest: the bytes the simulated device
// read off its cable must be exactly the update's byte stream (or the prefix a scenario
// allows), each image must follow its announcing frame after the pause, and the device's own
// verdict on the images must be in the log.
#pragma once

#include "SimulatorLog.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace streamcheck {

using simlog::ParseSimLog;
using simlog::SimLog;

enum class Scenario { Complete, Refused, UnplugMain };
[[nodiscard]] std::optional<Scenario> ScenarioFromName(const std::string& name);

// The device's pause before taking an image, less the simulator's timing jitter.
inline constexpr double MinimumPauseSeconds = 1.95;
inline constexpr std::size_t MainSendLength = 47522;
inline constexpr std::size_t DisplaySendLength = 23762;

struct Images {
    std::span<const std::uint8_t> main;
    std::span<const std::uint8_t> display;
};

struct Report {
    std::vector<std::string> passed;
    std::vector<std::string> failed;
    // Figures for the people reading the run: pauses and throughput.
    std::vector<std::string> measured;
    [[nodiscard]] bool ok() const { return failed.empty() && !passed.empty(); }
};

// Offsets in the stream the device reads: identity exchange, then the update.
inline constexpr std::size_t IdentityEnd = 16;
inline constexpr std::size_t MainStart = IdentityEnd + 16;
inline constexpr std::size_t MainEnd = MainStart + MainSendLength;
inline constexpr std::size_t DisplayStart = MainEnd + 16;
inline constexpr std::size_t DisplayEnd = DisplayStart + DisplaySendLength;
inline constexpr std::size_t StreamEnd = DisplayEnd + 16;

// Every byte the device should read, from the identity request to the start frame.
[[nodiscard]] std::vector<std::uint8_t> ExpectedStream(const Images& images);

// guestTotal: the byte count the guest reported for a transfer that failed.
[[nodiscard]] Report Check(const SimLog& log, Scenario scenario, const Images& images,
                           std::optional<std::uint32_t> guestTotal = std::nullopt);

// A whole file's bytes, for the command-line checkers; false when it cannot be read.
bool ReadFile(const char* path, std::vector<std::uint8_t>& bytes);

} // namespace streamcheck
