// Makes firmware images in the layout the updater reads, with chosen header values and a
// deterministic pseudo-random payload. The real release images are not ours to ship, so the
// compiled-in images and the test fixtures both come from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ImageBuilder {
    // Layout.
    std::size_t size = 0;
    std::size_t sendLength = 0;
    std::size_t embeddedFirmwareOffset = 0;

    // Header values.
    std::uint8_t targetCode = 0;
    std::uint16_t modelNumber = 0;
    std::uint16_t imageVersion = 0;
    std::uint8_t minFirmwareVersion = 0;
    std::uint8_t submodelCode = 0;
    std::uint8_t embeddedFirmwareVersion = 0;

    // Drives bytes 17-20, 27-32 and the payload; the same seed gives the same bytes everywhere.
    std::uint64_t seed = 0;

    // The values the updater is released with.
    [[nodiscard]] static ImageBuilder MainRelease();
    [[nodiscard]] static ImageBuilder DisplayRelease();

    // Throws std::invalid_argument when the layout does not fit: the header must lie within
    // the sent bytes, the firmware version byte in the payload, and the sent bytes within size.
    [[nodiscard]] std::vector<std::uint8_t> Build() const;
};
