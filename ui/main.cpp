// The program entry: one application, one window, the event loop until that window closes.
// Its command line (--help, --version, --history, --trace FILE, --support-trace, --simulator
// [ADDRESS]) is read before anything else. Every run keeps its record: the support trace in
// memory, the update history and a support report when something goes wrong.
//
// The start is short because the work that needs no window runs on threads of its own while the
// window is made: the font configuration is read, the session bus is connected and the USB bridge
// is probed.
#include <QtGlobal>

#include "Application.h"
#include "CommandLine.h"
#include "D2XXUnit.h"
#include "FlUpdate.h"
#include "Logging.h"
#include "Presence.h"
#include "DataFolder.h"
#include "RunRecord.h"
#include "ScrolledWindow.h"
#include "SelectDriver.h"
#include "SimulatorDriver.h"
#include "Trace.h"
#include "WorkingFolder.h"

#include <QApplication>
#ifdef VIRERORA_SESSION_BUS
#include <QDBusConnection>
#endif
#include <QDebug>
#include <QTextStream>
#include <QThread>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif
#ifdef Q_OS_WIN
#include "WindowsApi.h"

#include <cstdio>
#endif

namespace {

// Two slow parts of Qt's start need no window, so a thread of their own does them while Qt
// connects to the display:
// - Qt's accessibility bridge connects to the session bus when the window sets its first text,
//   and waits there for the connection. Without a bus that is a long wait: D-Bus first tries to
//   start one.
// - Qt finds the desktop's fonts through fontconfig, whose first call reads the system's whole
//   font configuration. (Qt's GUI library brings fontconfig in, so that call is found among the
//   loaded ones.)
std::thread PrepareDesktop()
{
#ifdef VIRERORA_SESSION_BUS
    // Qt takes the first thread that uses it for its main thread; this one must be it.
    (void)QThread::currentThread();
#endif
#ifdef Q_OS_LINUX
    using Init = int (*)();
    const auto readFontConfiguration = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
#endif
    return std::thread([=] {
#ifdef VIRERORA_SESSION_BUS
        (void)QDBusConnection::sessionBus();
#endif
#ifdef Q_OS_LINUX
        if (readFontConfiguration)
            readFontConfiguration();
#endif
    });
}

// Chooses the bridge's backend and runs the start-up probe, for the window to show what it found.
StartupProbe ConnectBridge(const std::optional<std::string>& simulator, record::RunRecord& record)
{
    // The command line has checked the address.
    std::shared_ptr<ftdi::Driver> driver =
        simulator ? std::make_shared<ftdi::SimulatorDriver>(
                        *cable::ParseAddress(*simulator, cable::AddressUse::Connect).address)
                  : SelectDriver();
    const std::string backend = (driver ? driver->name() : std::string("none")) +
                                (simulator ? " at " + *simulator : std::string());
    qCInfo(lcUsb, "USB backend: %s", backend.c_str());
    record.SetBackend(QString::fromStdString(backend));
    D2XXUnit::UseDriver(std::move(driver));
    return ProbeAtStartup();
}

#ifdef Q_OS_WIN
// A program without a console of its own: typed in a console, --help, --version and --history
// answer in it. Output sent to a file or a pipe already has somewhere to go.
void AnswerInTheConsole()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}
#endif

} // namespace

int main(int argc, char* argv[])
{
#ifdef Q_OS_WIN
    AnswerInTheConsole();
#endif
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The data folder is named after the application.
    QCoreApplication::setApplicationName(ApplicationTitle());
    const CommandLine line = ReadCommandLine(arguments, out, err);
    if (line.exitCode)
        return *line.exitCode;

    record::RunRecord record(record::DataFolder());
    RouteDeviceTrace(&record);
    // Whatever traces after the window has gone must not reach a record that has.
    struct Unroute {
        ~Unroute() { RouteDeviceTrace(); }
    } unroute;
    if (line.traceFile) {
        if (QString error; !record.TraceToFile(*line.traceFile, &error)) {
            err << "virerora-updater: --trace: " << error << '\n';
            return 2;
        }
    } else if (line.traceToDataFolder) {
        // Started from a menu: the update goes on without the file, and the trace says why.
        if (QString error; record.TraceToDataFolder(&error).isEmpty())
            VIRERORA_TRACE(Problem, "no support trace file: %s", qUtf8Printable(error));
    }

    std::thread desktop = PrepareDesktop();
    QApplication app(argc, argv);
    SetUpApplication(app);
#ifdef Q_OS_WIN
    MoveToWorkingFolder();
#endif

    // Nothing else touches the bridge until the window takes the probe's result, when it is
    // first shown.
    std::future<StartupProbe> probe =
        std::async(std::launch::async, ConnectBridge, line.simulatorSocket, std::ref(record));

    // Qt would otherwise read the font configuration a second time, beside the thread.
    desktop.join();
    TForm1 Form1;
    Form1.UseRecord(&record);
    Form1.UseStartupProbe(std::move(probe));
    // Below the floor, where even the smallest window does not fit the screen, it is shown in a
    // scroll area.
    std::unique_ptr<ScrolledWindow> scrolled;
    if (const std::optional<ScrolledPlace> place = CentreOnScreen(Form1)) {
        scrolled = std::make_unique<ScrolledWindow>(Form1, place->client, place->window);
        scrolled->show();
    } else {
        Form1.show();
    }
    return app.exec();
}
