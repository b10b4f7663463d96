#include "ImageDigest.h"

#include "DispUnit.h"
#include "MainImage.h"

bool SentBytesMatch(const FirmwareImage& image, const Sha256::Digest& digest)
{
    return Sha256::Of(image.bytes.first(image.sendLength)) == digest;
}

ImageCheck CheckImages()
{
    return {.mainIntact = SentBytesMatch(MainFirmware(), MainImageDigest),
            .displayIntact = SentBytesMatch(DisplayFirmware(), DisplayImageDigest)};
}

std::string MainImageDigestHex()
{
    return HexDigits(MainImageDigest);
}

std::string DisplayImageDigestHex()
{
    return HexDigits(DisplayImageDigest);
}
