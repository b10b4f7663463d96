// The "Virerora" panel: the device's identity beside the images' versions, coloured where an
// image is newer (green) or older (red), and red where the device is refused.
#include "FlUpdate.h"

#include "DispUnit.h"
#include "IdentityCheck.h"
#include "MainImage.h"
#include "Version.h"

#include <QLabel>

namespace {

const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

void SetFontColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QString Version(std::uint16_t version)
{
    return QString::fromStdString(FormatVersion(version));
}

// Green where the image is newer than the device's part, red where it is older; equal
// versions keep their colour.
void CompareVersions(std::uint16_t image, std::uint16_t device, QLabel* value, QLabel* caption)
{
    if (image == device)
        return;
    const QColor& colour = image > device ? Green : Red;
    SetFontColour(value, colour);
    SetFontColour(caption, colour);
}

} // namespace

void TForm1::ShowDeviceIdentity()
{
    for (QLabel* caption : {Lap11, Lap12, Lap13, Lap14, Lap15})
        caption->setVisible(true);

    const DeviceInfoRecord record = DecodeDeviceInfo(ReplyData, RecordOffset);
    SetCaption(Lap2, QString::number(record.Model));
    SetCaption(Lap3, QString::number(record.SerialNumber));
    SetCaption(Lap4, Version(record.MainVersion));
    SetCaption(Lap5, record.DisplayVersion == CorruptDisplayVersion
                         ? QStringLiteral("Corrupt!")
                         : Version(record.DisplayVersion));
    SetCaption(Lap6, DeviceFlashProgramKnown(record.FirmwareVersion)
                         ? Version(record.FirmwareVersion)
                         : QStringLiteral("?"));

    CompareVersions(ImageVersion(MainFirmware()), record.MainVersion, Lap4, Lap13);
    CompareVersions(ImageVersion(DisplayFirmware()), record.DisplayVersion, Lap5, Lap14);
}

IdentityVerdict TForm1::JudgeDeviceIdentity()
{
    const IdentityVerdict verdict =
        JudgeAgainstImage(DecodeDeviceInfo(ReplyData, RecordOffset), MainFirmware());
    switch (verdict) {
    case IdentityVerdict::WrongModel:
    case IdentityVerdict::WrongSubmodel:
        SetFontColour(Lap2, Red);
        SetFontColour(Lap11, Red);
        break;
    case IdentityVerdict::FirmwareTooOld:
        SetFontColour(Lap6, Red);
        SetFontColour(Lap15, Red);
        break;
    case IdentityVerdict::Compatible: break;
    }
    return verdict;
}
