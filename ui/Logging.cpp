#include "Logging.h"

#include "Trace.h"

Q_LOGGING_CATEGORY(lcUsb, "virerora.usb", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMonitor, "virerora.monitor", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWizard, "virerora.wizard", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTransfer, "virerora.transfer", QtWarningMsg)

void RouteDeviceTrace()
{
    trace::SetSink([](trace::Channel channel, const std::string& line) {
        switch (channel) {
        case trace::Channel::Usb: qCDebug(lcUsb, "%s", line.c_str()); break;
        case trace::Channel::Transfer: qCDebug(lcTransfer, "%s", line.c_str()); break;
        case trace::Channel::Monitor: qCDebug(lcMonitor, "%s", line.c_str()); break;
        case trace::Channel::Wizard: qCDebug(lcWizard, "%s", line.c_str()); break;
        case trace::Channel::Problem: qCWarning(lcMonitor, "%s", line.c_str()); break;
        }
    });
    // Read once: the rules come from the environment or a configuration file at start.
    trace::Enable(trace::Channel::Usb, lcUsb().isDebugEnabled());
    trace::Enable(trace::Channel::Transfer, lcTransfer().isDebugEnabled());
    trace::Enable(trace::Channel::Monitor, lcMonitor().isDebugEnabled());
    trace::Enable(trace::Channel::Wizard, lcWizard().isDebugEnabled());
    trace::Enable(trace::Channel::Problem, lcMonitor().isWarningEnabled());
}
