// The program entry: one application, one window, the event loop until that window closes.
// Its command line (--help, --version, --simulator [PATH]) is read before anything else.
//
// The start is short because the pieces of work that need no window run on threads of their own
// while the window is made: the font configuration is read, the session bus is connected and the
// USB bridge is probed.
#include <QtGlobal>

#include "Application.h"
#include "CommandLine.h"
#include "D2XXUnit.h"
#include "FlUpdate.h"
#include "Logging.h"
#include "Presence.h"
#include "SelectDriver.h"
#include "WorkingFolder.h"
#ifdef Q_OS_UNIX
#include "SimulatorDriver.h"
#endif

#include <QApplication>
#ifdef VIRERORA_SESSION_BUS
#include <QDBusConnection>
#endif
#include <QDebug>
#include <QTextStream>

#include <future>
#include <optional>
#include <string>
#include <thread>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

namespace {

// Qt finds the desktop's fonts through fontconfig, whose first call reads the system's whole
// font configuration: the largest piece of the start. Read while Qt connects to the display, it
// is ready when the window measures its first text. A thread that has not begun is returned
// where Qt uses no fontconfig.
std::thread ReadFontConfiguration()
{
#ifdef Q_OS_LINUX
    // Qt's GUI library brings fontconfig in, so its start-up call is found among the loaded ones.
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit")))
        return std::thread(init);
#endif
    return {};
}

// Qt's accessibility bridge connects to the session bus when the window sets its first text, and
// waits for the connection there. Without a bus that wait is long: D-Bus first tries to start one.
// Asked for beside the window's construction, the connection is there, or known to fail, sooner.
std::thread ConnectSessionBus()
{
#ifdef VIRERORA_SESSION_BUS
    return std::thread([] { (void)QDBusConnection::sessionBus(); });
#else
    return {};
#endif
}

// Chooses the bridge's backend and runs the start-up probe, for the window to show what it found.
StartupProbe ConnectBridge(const std::optional<std::string>& simulator)
{
#ifdef Q_OS_UNIX
    std::shared_ptr<ftdi::Driver> driver =
        simulator ? std::make_shared<ftdi::SimulatorDriver>(*simulator) : SelectDriver();
#else
    std::shared_ptr<ftdi::Driver> driver = SelectDriver();
#endif
    qCInfo(lcUsb, "USB backend: %s%s%s", driver ? driver->name().c_str() : "none",
           simulator ? " at " : "", simulator ? simulator->c_str() : "");
    D2XXUnit::UseDriver(std::move(driver));
    return ProbeAtStartup();
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const CommandLine line = ReadCommandLine(arguments, out, err);
    if (line.exitCode)
        return *line.exitCode;

    std::thread fonts = ReadFontConfiguration();
    QApplication app(argc, argv);
    // Qt's bus connections want the application made first.
    std::thread bus = ConnectSessionBus();
    SetUpApplication(app);
#ifdef Q_OS_WIN
    MoveToWorkingFolder();
#endif

    // Nothing else touches the bridge until the window takes the probe's result, when it is
    // first shown.
    RouteDeviceTrace();
    std::future<StartupProbe> probe =
        std::async(std::launch::async, ConnectBridge, line.simulatorSocket);

    // Qt would otherwise read the configuration a second time, beside the thread.
    if (fonts.joinable())
        fonts.join();
    TForm1 Form1;
    Form1.UseStartupProbe(std::move(probe));
    CentreOnScreen(Form1);
    Form1.show();
    if (bus.joinable())
        bus.join();
    return app.exec();
}
