/*
 * Puts an event's outcome into words, reading the verdict only for a refusal and the byte count
 * only for a failure.
 */
#include "UpdateEvent.h"

#include <string>

std::string OutcomeText(const UpdateEvent& event)
{
    switch (event.outcome) {
    case UpdateOutcome::Accepted: return "accepted";
    case UpdateOutcome::Refused:
        // An empty verdict falls back to Compatible's name.
        return std::string("refused: ") +
               VerdictName(event.verdict.value_or(IdentityVerdict::Compatible));
    case UpdateOutcome::AnswerUnreadable: return "answer unreadable";
    case UpdateOutcome::Complete: return "complete";
    case UpdateOutcome::Failed: return "failed after " + std::to_string(event.bytes) + " bytes";
    case UpdateOutcome::StartNotConfirmed: return "start not confirmed";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}
