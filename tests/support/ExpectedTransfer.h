// The writes of a complete transfer as the bridge should see them, one entry per write, built from
// the command layout apart from the code that sends them.
#pragma once

#include "Bytes.h"

#include <span>
#include <vector>

// The bridge takes at most this many bytes in one write.
inline constexpr std::size_t ExpectedPiece = 32768;

// An image in pieces of ExpectedPiece; the last piece goes out even when it is empty, so an image
// that fills its pieces exactly ends with a write of nothing.
inline void AppendExpectedPieces(std::vector<Bytes>& writes, std::span<const std::uint8_t> image)
{
    std::size_t from = 0;
    for (; image.size() - from >= ExpectedPiece; from += ExpectedPiece)
        writes.push_back(Slice(image, from, from + ExpectedPiece));
    writes.push_back(Slice(image, from, image.size()));
}

// `main` and `display` are the bytes that go out of each image (its send length, not its file).
inline std::vector<Bytes> ExpectedTransferWrites(std::span<const std::uint8_t> main,
                                                 std::span<const std::uint8_t> display)
{
    const Bytes leadIn = FrameBytes(0x00);
    std::vector<Bytes> writes{leadIn, FrameBytes(0x07)};
    AppendExpectedPieces(writes, main);
    writes.push_back(leadIn);
    writes.push_back(FrameBytes(0x08));
    AppendExpectedPieces(writes, display);
    writes.push_back(leadIn);
    writes.push_back(FrameBytes(0x0A));
    return writes;
}
