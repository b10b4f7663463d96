// The support trace: one logging category per part of the program, off below warnings unless
// QT_LOGGING_RULES switches them on, e.g. QT_LOGGING_RULES="virerora.*.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUsb)      // virerora.usb: every bridge call and the backend
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)  // virerora.monitor: connect, loss, why an open failed
Q_DECLARE_LOGGING_CATEGORY(lcWizard)   // virerora.wizard: states and the verdict
Q_DECLARE_LOGGING_CATEGORY(lcTransfer) // virerora.transfer: frames, pauses, images

// Sends the device link's trace to the categories that are on.
void RouteDeviceTrace();
