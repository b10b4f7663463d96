// Parses and range-checks the simulator's options. Numbers are whole and within the record's
// field widths, times are seconds from 0 to an hour.
#include "SimOptions.h"

#include "Address.h"

#include <QCommandLineParser>

namespace sim {

namespace {

// One row per numeric setting: its name on the command line and in the headless "set", the largest
// value it takes, and its help text. A new row is offered and range-checked without further code,
// but it also needs a branch in SetNumber, or setting it ends in "unknown field".
struct NumberField {
    const char* name;
    unsigned maximum;
    const char* help;
};

// Each maximum has to fit the width of its DeviceSettings member, 65535 for two bytes and 255 for
// one, because SetNumber narrows without checking again.
constexpr NumberField NumberFields[] = {
    {"model", 65535, "Model number."},
    {"serial", 65535, "Serial number."},
    {"main-version", 65535, "Main version in hundredths (140 means 1.40)."},
    {"display-version", 65535, "Display version in hundredths."},
    {"submodel", 255, "Submodel code."},
    {"firmware", 255, "Flash-update program version in hundredths (103 means 1.03)."},
};

// The "-seconds" ending matters: HeadlessConsole::set picks setTiming over setSettings by it, and
// ParseOptions cuts it off for the help text. ApplySetting treats any name here other than
// "erase-seconds" as the flash time, so a third entry needs its own case there.
constexpr const char* TimeFields[] = {"erase-seconds", "flash-seconds"};
constexpr double MaxSeconds = 3600.0;

// Expects a value already checked against the field's maximum; returns an empty string on success.
QString SetNumber(DeviceSettings& settings, const QString& field, unsigned value)
{
    // Both narrowed copies are made up front, but each branch uses only the one that fits its
    // member. For serial 1234, u16 keeps 1234 while u8 wraps to 210 and goes unused.
    const auto u16 = static_cast<std::uint16_t>(value);
    const auto u8 = static_cast<std::uint8_t>(value);
    if (field == QLatin1String("model"))
        settings.model = u16;
    else if (field == QLatin1String("serial"))
        settings.serial = u16;
    else if (field == QLatin1String("main-version"))
        settings.mainVersion = u16;
    else if (field == QLatin1String("display-version"))
        settings.displayVersion = u16;
    else if (field == QLatin1String("submodel"))
        settings.submodel = u8;
    else if (field == QLatin1String("firmware"))
        settings.firmwareVersion = u8;
    else
        return QStringLiteral("unknown field %1").arg(field);
    return {};
}

} // namespace

// Numbers come first, then times. The same list serves the help text, the unknown-field message
// and the loop that applies options.
QStringList SettingFields()
{
    QStringList fields;
    for (const NumberField& field : NumberFields)
        fields << QLatin1String(field.name);
    for (const char* field : TimeFields)
        fields << QLatin1String(field);
    return fields;
}

// Changes one member of `settings` or `timing` on success and nothing on error. Messages about a
// bad value start with the field name, so callers can put "--" or "error " directly in front.
QString ApplySetting(DeviceSettings& settings, DeviceTiming& timing, const QString& field,
                     const QString& value)
{
    for (const NumberField& number : NumberFields) {
        if (field != QLatin1String(number.name))
            continue;
        bool ok = false;
        // Base 10 is explicit, so "010" is ten and "0x10" is refused. 70000 parses but then fails
        // the 65535 limit.
        const uint parsed = value.toUInt(&ok, 10);
        if (!ok || parsed > number.maximum)
            return QStringLiteral("%1 wants a whole number from 0 to %2, not \"%3\"")
                .arg(field)
                .arg(number.maximum)
                .arg(value);
        return SetNumber(settings, field, parsed);
    }
    for (const char* name : TimeFields) {
        if (field != QLatin1String(name))
            continue;
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || !(seconds >= 0.0 && seconds <= MaxSeconds))
            return QStringLiteral("%1 wants seconds from 0 to %2, not \"%3\"")
                .arg(field)
                .arg(MaxSeconds)
                .arg(value);
        (field == QLatin1String("erase-seconds") ? timing.eraseSeconds : timing.flashSeconds) =
            seconds;
        return {};
    }
    return QStringLiteral("unknown field %1 (one of: %2)").arg(field, SettingFields().join(", "));
}

// Zero passes here because the headless pull-after uses it to disarm; ParseOptions refuses it
// separately.
std::optional<std::size_t> ParseByteCount(const QString& text)
{
    bool ok = false;
    const qulonglong count = text.toULongLong(&ok, 10);
    // An update is some 71 KB; a billion bytes is far beyond any run.
    if (!ok || count > 1'000'000'000ULL)
        return std::nullopt;
    // The limit above also keeps this cast lossless where size_t has only 32 bits.
    return static_cast<std::size_t>(count);
}

// Stops at the first error and returns with `error` set; options handled before that point are
// already filled in. The first element of `arguments` is taken as the program name and skipped by
// the parser.
ParsedOptions ParseOptions(const QStringList& arguments)
{
    ParsedOptions result;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated Virerora lap timer at the far end of a socket cable."));
    const QCommandLineOption help(QStringList{"h", "help"}, QStringLiteral("Show this help."));
    const QCommandLineOption socket(
        QStringLiteral("socket"),
        QStringLiteral("Where the cable listens: a socket path, or tcp:127.0.0.1:PORT on the "
                       "loopback (port 0 lets the system choose; the ready line and the log "
                       "name it). Default: %1.")
            .arg(QString::fromStdString(cable::DefaultSocketPath())),
        QStringLiteral("ADDRESS"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Append every event to this file."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("No window; read commands from stdin."));
    const QCommandLineOption autoFunc(QStringLiteral("auto"),
                                      QStringLiteral("Answer CmdIdentify without FUNC."));
    QStringList faultNames;
    // FaultName returns a string_view, which need not end in a null, so its length is passed
    // along.
    for (const Fault fault : AllFaults())
        faultNames << QString::fromUtf8(FaultName(fault).data(),
                                        static_cast<qsizetype>(FaultName(fault).size()));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Fault to show: %1.").arg(faultNames.join(", ")),
                                   QStringLiteral("NAME"));
    const QCommandLineOption pullAfter(
        QStringLiteral("pull-after-bytes"),
        QStringLiteral("Pull the cable once the device has read N bytes (used once; the "
                       "headless plug puts it back)."),
        QStringLiteral("N"));
    parser.addOption(help);
    parser.addOption(socket);
    parser.addOption(log);
    parser.addOption(headless);
    parser.addOption(autoFunc);
    parser.addOption(fault);
    parser.addOption(pullAfter);
    for (const NumberField& field : NumberFields)
        parser.addOption(QCommandLineOption(QLatin1String(field.name), QLatin1String(field.help),
                                            QStringLiteral("N")));
    // Dropping the eight characters of "-seconds" leaves the verb: "erase-seconds" reads "Seconds
    // the device takes to erase."
    for (const char* field : TimeFields)
        parser.addOption(QCommandLineOption(
            QLatin1String(field),
            QStringLiteral("Seconds the device takes to %1.").arg(QLatin1String(field).chopped(8)),
            QStringLiteral("S")));
    // Built after the last addOption, since the text lists only options already added, and before
    // parsing, so that it is there even when parsing fails.
    result.helpText = parser.helpText();
    // Without an application object Qt cannot name the program.
    result.helpText.replace(QStringLiteral("<executable_name>"), QStringLiteral("virerora-sim"));
    result.helpText += QStringLiteral(
        "\nHeadless commands, one per line, each answered by one \"ok ...\" or \"error ...\" "
        "line:\n  plug, unplug, mode, setup, func, set FIELD VALUE, fault NAME, pull-after N "
        "(0 disarms), note TEXT, status, help, quit\nFIELD is auto (on/off) or an option above "
        "without its "
        "dashes.\n");

    // parse() reports failure to the caller, whereas process() would print the message and exit.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error =
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
        return result;
    }
    // Later checks still run when help is asked for, so `helpRequested` and `error` can both be
    // set.
    result.helpRequested = parser.isSet(help);

    SimOptions& options = result.options;
    options.socketPath =
        parser.isSet(socket) ? parser.value(socket).toStdString() : cable::DefaultSocketPath();
    // The default path goes through the same check as a given one. Only the outcome is used here;
    // the options keep the address as text.
    if (const cable::ParsedAddress address =
            cable::ParseAddress(options.socketPath, cable::AddressUse::Listen);
        !address.address) {
        result.error = QStringLiteral("--socket: ") + QString::fromStdString(address.error);
        return result;
    }
    // Without --log the value is empty, and so is the path.
    options.logPath = parser.value(log).toStdString();
    options.headless = parser.isSet(headless);
    options.autoFunc = parser.isSet(autoFunc);
    if (parser.isSet(fault)) {
        const std::optional<Fault> named = FaultFromName(parser.value(fault).toStdString());
        if (!named) {
            result.error = QStringLiteral("--fault is one of %1, not \"%2\"")
                               .arg(faultNames.join(", "), parser.value(fault));
            return result;
        }
        options.fault = *named;
    }
    if (parser.isSet(pullAfter)) {
        const std::optional<std::size_t> count = ParseByteCount(parser.value(pullAfter));
        if (!count || *count == 0) {
            result.error = QStringLiteral("--pull-after-bytes wants a whole number from 1, not "
                                          "\"%1\"")
                               .arg(parser.value(pullAfter));
            return result;
        }
        options.pullAfterBytes = *count;
    }
    // An option given twice takes its last value: "--serial 5 --serial 7" sets 7.
    for (const QString& field : SettingFields()) {
        if (!parser.isSet(field))
            continue;
        const QString error =
            ApplySetting(options.settings, options.timing, field, parser.value(field));
        if (!error.isEmpty()) {
            // Gives, for example, "--submodel wants a whole number from 0 to 255, not "300"".
            result.error = QStringLiteral("--") + error;
            return result;
        }
    }
    return result;
}

} // namespace sim
