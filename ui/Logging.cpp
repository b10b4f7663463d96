/*
 * Connects the device link's trace lines to Qt's logging categories and to the run's record. The
 * sink installed here sees each line of an enabled channel, offers it to the category, which may
 * drop it, and then adds it to the record if there is one.
 */
#include "Logging.h"

#include "RunRecord.h"
#include "Trace.h"

Q_LOGGING_CATEGORY(lcUsb, "virerora.usb", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMonitor, "virerora.monitor", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWizard, "virerora.wizard", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTransfer, "virerora.transfer", QtWarningMsg)

namespace {

// Kept outside the sink, which captures nothing. The record is not owned, so it has to outlive the
// tracing or be replaced by another call.
record::RunRecord* runRecord = nullptr;

} // namespace

void RouteDeviceTrace(record::RunRecord* record)
{
    runRecord = record;
    trace::SetSink([](trace::Channel channel, const std::string& line) {
        const char* name = "";
        switch (channel) {
        case trace::Channel::Usb:
            name = "usb";
            qCDebug(lcUsb, "%s", line.c_str());
            break;
        case trace::Channel::Transfer:
            name = "transfer";
            qCDebug(lcTransfer, "%s", line.c_str());
            break;
        case trace::Channel::Monitor:
            name = "monitor";
            qCDebug(lcMonitor, "%s", line.c_str());
            break;
        case trace::Channel::Wizard:
            name = "wizard";
            qCDebug(lcWizard, "%s", line.c_str());
            break;
        case trace::Channel::Problem:
            name = "problem";
            // Problems have no category of their own: they are the monitor's warnings, which its
            // default level lets through.
            qCWarning(lcMonitor, "%s", line.c_str());
            break;
        }
        if (runRecord)
            runRecord->AddTraceLine(name, QString::fromStdString(line));
    });
    // Read once: the rules come from the environment or a configuration file at start.
    const bool all = record != nullptr;
    // A record opens all channels, even those whose category is off; qCDebug then still keeps such
    // lines from standard error.
    trace::Enable(trace::Channel::Usb, all || lcUsb().isDebugEnabled());
    trace::Enable(trace::Channel::Transfer, all || lcTransfer().isDebugEnabled());
    trace::Enable(trace::Channel::Monitor, all || lcMonitor().isDebugEnabled());
    trace::Enable(trace::Channel::Wizard, all || lcWizard().isDebugEnabled());
    trace::Enable(trace::Channel::Problem, all || lcMonitor().isWarningEnabled());
}
