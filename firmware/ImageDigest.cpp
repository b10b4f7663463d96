#include "ImageDigest.h"

#include "DispUnit.h"
#include "MainImage.h"

bool SentBytesMatch(const FirmwareImage& image, const Sha256::Digest& digest)
{
    return Sha256::Of(image.bytes.first(image.sendLength)) == digest;
}

ImageCheck CheckImages(const FirmwareImage& main, const FirmwareImage& display)
{
    return {.mainIntact = SentBytesMatch(main, MainImageDigest),
            .displayIntact = SentBytesMatch(display, DisplayImageDigest)};
}

ImageCheck CheckImages()
{
    return CheckImages(CarriedMainImage(), CarriedDisplayImage());
}

std::string MainImageDigestHex()
{
    return HexDigits(MainImageDigest);
}

std::string DisplayImageDigestHex()
{
    return HexDigits(DisplayImageDigest);
}
