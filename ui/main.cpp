// The program entry: one application, one window, the event loop until that window closes.
// Its command line (--help, --version, --simulator [PATH]) is read before anything else.
#include <QtGlobal>

#include "Application.h"
#include "CommandLine.h"
#include "D2XXUnit.h"
#include "FlUpdate.h"
#include "Logging.h"
#include "SelectDriver.h"
#include "SimulatorDriver.h"
#include "WorkingFolder.h"

#include <QApplication>
#include <QDebug>
#include <QTextStream>

#include <optional>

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

    QApplication app(argc, argv);
    SetUpApplication(app);
#ifdef Q_OS_WIN
    MoveToWorkingFolder();
#endif

    const std::optional<std::string>& simulator = line.simulatorSocket;
    // The command line has checked the address.
    std::shared_ptr<ftdi::Driver> driver =
        simulator ? std::make_shared<ftdi::SimulatorDriver>(
                        *cable::ParseAddress(*simulator, cable::AddressUse::Connect).address)
                  : SelectDriver();
    RouteDeviceTrace();
    qCInfo(lcUsb, "USB backend: %s%s%s", driver ? driver->name().c_str() : "none",
           simulator ? " at " : "", simulator ? simulator->c_str() : "");
    D2XXUnit::UseDriver(std::move(driver));

    TForm1 Form1;
    CentreOnScreen(Form1);
    Form1.show();
    return app.exec();
}
