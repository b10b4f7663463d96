// SHA-256 (FIPS 180-4), enough to check the images the updater carries against the digests the
// build recorded. Our own, so that firmware/ needs nothing but the standard library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    // Bytes may come in pieces of any size; the digest is that of all of them in order.
    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything given so far. The object starts again afterwards.
    [[nodiscard]] Digest Finish();

    [[nodiscard]] static Digest Of(std::span<const std::uint8_t> bytes);

private:
    void Compress(const std::uint8_t* block);

    static constexpr std::array<std::uint32_t, 8> Initial{0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                                          0xa54ff53a, 0x510e527f, 0x9b05688c,
                                                          0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint32_t, 8> state_ = Initial;
    std::array<std::uint8_t, 64> block_{};
    std::size_t filled_ = 0;
    std::uint64_t length_ = 0; // bytes given
};

// Lowercase hex, two digits a byte, as sha256sum prints a digest.
[[nodiscard]] std::string HexDigits(std::span<const std::uint8_t> bytes);
