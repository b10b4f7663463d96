// Byte sequences for tests. Command frames are written out from their layout here, apart from
// the code that builds them, so a test compares the program against the layout itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// 78 87, the code, its complement, then both arguments high byte first.
inline Bytes FrameBytes(std::uint8_t code, std::uint16_t first = 0, std::uint16_t second = 0)
{
    const auto hi = [](std::uint16_t v) {
        return static_cast<std::uint8_t>(v >> 8);
    };
    const auto lo = [](std::uint16_t v) {
        return static_cast<std::uint8_t>(v & 0xFF);
    };
    return {0x78,      0x87,      code,       static_cast<std::uint8_t>(0xFF - code),
            hi(first), lo(first), hi(second), lo(second)};
}

inline void Append(Bytes& to, std::span<const std::uint8_t> more)
{
    to.insert(to.end(), more.begin(), more.end());
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        Append(all, part);
    return all;
}

// Bytes [from, to) of an image or any other byte range.
inline Bytes Slice(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

inline bool Contains(const Bytes& stream, const Bytes& part)
{
    return std::search(stream.begin(), stream.end(), part.begin(), part.end()) != stream.end();
}
