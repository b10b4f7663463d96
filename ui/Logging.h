// The support trace: one logging category per part of the program. The run's record keeps every
// line whatever the rules say; only what QT_LOGGING_RULES switches on reaches standard error,
// e.g. QT_LOGGING_RULES="virerora.*.debug=true".
#pragma once

#include <QLoggingCategory>

namespace record {
class RunRecord;
}

Q_DECLARE_LOGGING_CATEGORY(lcUsb)      // virerora.usb: every bridge call and the backend
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)  // virerora.monitor: connect, loss, why an open failed
Q_DECLARE_LOGGING_CATEGORY(lcWizard)   // virerora.wizard: states, the verdict, the keys
Q_DECLARE_LOGGING_CATEGORY(lcTransfer) // virerora.transfer: frames, pauses, images

// Sends the trace of the device link and the wizard to the record, when there is one, and to
// the categories that are on. Without a record only those channels are on.
void RouteDeviceTrace(record::RunRecord* record = nullptr);
