// What the wizard tells the record of a run: every identity exchange and every transfer, with
// its outcome. The window keeps the update history and writes support reports from these.
#pragma once

#include "DeviceIdentity.h"

#include <chrono>
#include <cstdint>
#include <optional>

enum class UpdateOutcome : std::uint8_t {
    Accepted,          // the identity was read and the images fit the device
    Refused,           // the identity was read and the verdict says why not
    AnswerUnreadable,  // the device's answer held no whole record
    Complete,          // both images and the start command went out
    Failed,            // the transfer stopped after `bytes` image bytes; no start command
    StartNotConfirmed, // both images went out, the start command may not have
};

struct UpdateEvent {
    enum class Kind : std::uint8_t { IdentityExchange, Transfer };
    Kind kind = Kind::IdentityExchange;
    UpdateOutcome outcome = UpdateOutcome::Accepted;
    // The record as read, in this exchange or, for a transfer, the one before it.
    std::optional<DeviceInfoRecord> device;
    std::optional<IdentityVerdict> verdict;
    // Image bytes the USB layer reported as written (transfers only).
    std::uint32_t bytes = 0;
    std::chrono::milliseconds duration{};
};

// The outcome in a few words, as the history and the reports say it, e.g. "failed after 32768
// bytes" or "refused: wrong model".
[[nodiscard]] std::string OutcomeText(const UpdateEvent& event);
