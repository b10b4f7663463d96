// Byte-at-a-time frame recognition. The parser holds at most one partial frame, so whatever
// the input it never indexes past its own 8-byte buffer.
#include "FrameParser.h"

#include <cstdio>

namespace sim {

std::string CommandName(std::uint8_t code)
{
    switch (static_cast<Command>(code)) {
    case Command::LeadIn: return "CmdLeadIn";
    case Command::MainImage: return "CmdMainImage";
    case Command::DisplayImage: return "CmdDisplayImage";
    case Command::Identify: return "CmdIdentify";
    case Command::StartUpdate: return "CmdStartUpdate";
    }
    char text[16];
    std::snprintf(text, sizeof text, "code 0x%02x", code);
    return text;
}

std::vector<ParserEvent> FrameParser::feed(std::span<const std::uint8_t> bytes)
{
    std::vector<ParserEvent> events;
    while (!bytes.empty())
        bytes = bytes.subspan(feedUntilFrame(bytes, events));
    return events;
}

std::size_t FrameParser::feedUntilFrame(std::span<const std::uint8_t> bytes,
                                        std::vector<ParserEvent>& out)
{
    std::size_t used = 0;
    while (used < bytes.size()) {
        if (push(bytes[used++], out))
            return used;
    }
    // Stray bytes are reported per chunk rather than per byte.
    flushStray(out);
    return used;
}

void FrameParser::reset()
{
    filled_ = 0;
    stray_ = 0;
    leadIn_ = false;
}

void FrameParser::flushStray(std::vector<ParserEvent>& out)
{
    if (stray_ == 0)
        return;
    ParserEvent event;
    event.kind = ParserEvent::Kind::StrayBytes;
    event.count = stray_;
    out.push_back(event);
    stray_ = 0;
}

bool FrameParser::push(std::uint8_t byte, std::vector<ParserEvent>& out)
{
    switch (filled_) {
    case 0:
        if (byte == FrameSync0) {
            frame_[filled_++] = byte;
        } else {
            ++stray_;
            // Noise between a lead-in and its command breaks the pair.
            leadIn_ = false;
        }
        return false;
    case 1:
        if (byte == FrameSync1) {
            frame_[filled_++] = byte;
            return false;
        }
        // The 0x78 was noise; the byte may itself start a frame.
        ++stray_;
        leadIn_ = false;
        filled_ = 0;
        return push(byte, out);
    case 3:
        if (byte != static_cast<std::uint8_t>(0xFF - frame_[2])) {
            flushStray(out);
            ParserEvent event;
            event.kind = ParserEvent::Kind::BadFrame;
            event.code = frame_[2];
            event.raw = {frame_[0], frame_[1], frame_[2], byte};
            out.push_back(event);
            leadIn_ = false;
            filled_ = 0;
            // A sync can only restart at the last byte: a code of 0x78 followed by 0x87
            // would have been a valid complement.
            if (byte == FrameSync0)
                frame_[filled_++] = byte;
            return false;
        }
        frame_[filled_++] = byte;
        return false;
    default: frame_[filled_++] = byte; break;
    }
    if (filled_ < FrameSize)
        return false;

    filled_ = 0;
    flushStray(out);
    ParserEvent event;
    event.code = frame_[2];
    event.first = static_cast<std::uint16_t>(frame_[4] << 8 | frame_[5]);
    event.second = static_cast<std::uint16_t>(frame_[6] << 8 | frame_[7]);
    event.raw = {frame_[0], frame_[1], frame_[2], frame_[3]};
    if (event.code == static_cast<std::uint8_t>(Command::LeadIn)) {
        event.kind = ParserEvent::Kind::Frame;
        leadIn_ = true;
    } else {
        event.kind = leadIn_ ? ParserEvent::Kind::Frame : ParserEvent::Kind::MissingLeadIn;
        leadIn_ = false;
    }
    out.push_back(event);
    return true;
}

} // namespace sim
