// The simulator's command line and the checks on its values, shared with the headless
// "set FIELD VALUE" command so that both accept exactly the same fields and ranges.
#pragma once

#include "DeviceModel.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string>

namespace sim {

struct SimOptions {
    std::string socketPath; // the cable's address: a socket path or tcp:127.0.0.1:PORT
    std::string logPath;    // empty: no log file
    bool headless = false;
    bool autoFunc = false;
    Fault fault = Fault::None;
    std::size_t pullAfterBytes = 0; // 0: no pull armed
    DeviceSettings settings;
    DeviceTiming timing;
};

struct ParsedOptions {
    SimOptions options;
    QString error; // non-empty when the command line is refused
    bool helpRequested = false;
    QString helpText;
};

// `arguments` includes the program name first, as QCoreApplication::arguments() gives it.
[[nodiscard]] ParsedOptions ParseOptions(const QStringList& arguments);

// The fields that both "--FIELD VALUE" and "set FIELD VALUE" change.
[[nodiscard]] QStringList SettingFields();
// Sets one of SettingFields() from text; returns why not, or an empty string.
[[nodiscard]] QString ApplySetting(DeviceSettings& settings, DeviceTiming& timing,
                                   const QString& field, const QString& value);

// A byte count for a pull: a whole number from 0; nullopt when the text is none.
[[nodiscard]] std::optional<std::size_t> ParseByteCount(const QString& text);

} // namespace sim
