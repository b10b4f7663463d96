// The device's command frame: 78 87, the code, its complement, and two 16-bit arguments sent
// high byte first. The updater always sends both arguments as 0.
#pragma once

#include <array>
#include <cstdint>

enum CommandCode : std::uint8_t {
    CmdLeadIn = 0, // goes immediately before each of the others, never on its own
    CmdMainImage = 7,
    CmdDisplayImage = 8,
    CmdIdentify = 9,
    CmdStartUpdate = 10,
};

using CommandFrame = std::array<std::uint8_t, 8>;

[[nodiscard]] CommandFrame MakeCommandFrame(std::uint8_t code, std::uint16_t first,
                                            std::uint16_t second);

// Builds the frame in the first 8 bytes of TxBuffer and writes it as one write. True when all
// 8 bytes went out and the write did not fail; the identity exchange does not look, the
// transfer stops on false.
bool SendCommand(std::uint8_t code, std::uint16_t first, std::uint16_t second);
