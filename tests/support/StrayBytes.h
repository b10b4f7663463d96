// The frame parser reports stray bytes per chunk it is fed, so a stream fed in other chunks
// splits them differently; only their runs between other events compare.
#pragma once

#include "FrameParser.h"

#include <vector>

inline std::vector<sim::ParserEvent> MergeStrayBytes(const std::vector<sim::ParserEvent>& events)
{
    std::vector<sim::ParserEvent> merged;
    for (const sim::ParserEvent& event : events) {
        if (event.kind == sim::ParserEvent::Kind::StrayBytes && !merged.empty() &&
            merged.back().kind == sim::ParserEvent::Kind::StrayBytes)
            merged.back().count += event.count;
        else
            merged.push_back(event);
    }
    return merged;
}
