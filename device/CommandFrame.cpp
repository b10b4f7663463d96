/*
 * Builds the device's 8-byte command frames and sends each one through D2XXUnit's shared transmit
 * buffer, so a sent frame overwrites whatever the buffer's first 8 bytes held.
 */
#include "CommandFrame.h"

#include "D2XXUnit.h"

#include <algorithm>

CommandFrame MakeCommandFrame(std::uint8_t code, std::uint16_t first, std::uint16_t second)
{
    // Code 9 with both arguments 0 gives 78 87 09 F6 00 00 00 00, since 255 - 9 is 246.
    return {0x78,
            0x87,
            code,
            static_cast<std::uint8_t>(255 - code),
            static_cast<std::uint8_t>(first >> 8),
            static_cast<std::uint8_t>(first & 0xFF),
            static_cast<std::uint8_t>(second >> 8),
            static_cast<std::uint8_t>(second & 0xFF)};
}

bool SendCommand(std::uint8_t code, std::uint16_t first, std::uint16_t second)
{
    const CommandFrame frame = MakeCommandFrame(code, first, second);
    std::copy(frame.begin(), frame.end(), D2XXUnit::TxBuffer.begin());
    // A failing status is a frame that may not have arrived, whatever count came with it.
    const bool whole = D2XXUnit::WriteFTDevice(frame.size()) == frame.size();
    return whole && D2XXUnit::LastIOStatus == ftdi::Ok;
}
