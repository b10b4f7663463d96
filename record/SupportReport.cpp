/*
 * Turns a filled ReportContents into the plain text of a support report: why and when, the run's
 * header, the device, the wizard's states and the trace. It only formats; collecting the data and
 * writing the file are left to RunRecord::WriteReport.
 */
#include "SupportReport.h"

#include "RunHeader.h"
#include "Version.h"

namespace record {

QString ComposeReport(const ReportContents& contents, const QDateTime& written)
{
    const auto version = [](std::uint16_t hundredths) {
        return QString::fromStdString(FormatVersion(hundredths));
    };
    // Both texts go in with one arg() call, so a "%2" inside the reason is not taken for a place
    // marker.
    QString text = QStringLiteral("Virerora updater support report\n"
                                  "What happened: %1\n"
                                  "Written: %2\n")
                       .arg(contents.why, LocalTimeText(written));
    // The header ends in its own newline, so the one that opens the next heading makes a blank
    // line.
    text += contents.header;

    text += QStringLiteral("\nThe device, as it answered:\n");
    if (const auto& device = contents.device) {
        // Each arg() takes the lowest marker left: the three number calls fill %1 to %3 in turn,
        // and the last call fills %4 to %6 together.
        text += QStringLiteral("  model %1, submodel %2, serial number %3\n"
                               "  main version %4, display version %5, flash-update program %6\n")
                    .arg(device->Model)
                    .arg(device->Submodel)
                    .arg(device->SerialNumber)
                    .arg(version(device->MainVersion), version(device->DisplayVersion),
                         DeviceFlashProgramKnown(device->FirmwareVersion)
                             ? version(device->FirmwareVersion)
                             : QStringLiteral("?"));
    } else {
        text += QStringLiteral("  (no identity was read in this run)\n");
    }

    text += QStringLiteral("\nThe wizard's states so far:\n");
    for (const QString& line : contents.wizardStates)
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    if (contents.wizardStates.isEmpty())
        text += QStringLiteral("  (none yet)\n");

    text += QStringLiteral("\nThe support trace, the newest %1 lines").arg(contents.trace.size());
    if (contents.traceDropped > 0)
        text += QStringLiteral(" (%1 older ones not kept)").arg(contents.traceDropped);
    text += QStringLiteral(":\n");
    for (const QString& line : contents.trace)
        text += line + QLatin1Char('\n');
    return text;
}

} // namespace record
