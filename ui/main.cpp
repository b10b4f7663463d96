// The program entry: one application, one window, the event loop until that window closes.
// Its one option, --simulator [PATH], reaches a simulated Virerora instead of the hardware.
#include "Application.h"
#include "D2XXUnit.h"
#include "FlUpdate.h"
#include "SelectDriver.h"
#include "SimulatorDriver.h"

#include <QApplication>
#include <QDebug>

#include <cstdio>
#include <optional>

namespace {

// The simulator's socket when --simulator was given; exits on anything else.
std::optional<std::string> SimulatorSocket(const QStringList& arguments)
{
    std::optional<std::string> socket;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != QLatin1String("--simulator")) {
            std::fprintf(stderr, "usage: virerora-updater [--simulator [PATH]]\n");
            std::exit(2);
        }
        socket = ftdi::DefaultSimulatorSocket();
        if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
            socket = arguments[++i].toStdString();
    }
    return socket;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    SetUpApplication(app);

    const std::optional<std::string> simulator = SimulatorSocket(QApplication::arguments());
    std::shared_ptr<ftdi::Driver> driver =
        simulator ? std::make_shared<ftdi::SimulatorDriver>(*simulator) : SelectDriver();
    qInfo("USB backend: %s%s%s", driver ? driver->name().c_str() : "none", simulator ? " at " : "",
          simulator ? simulator->c_str() : "");
    D2XXUnit::UseDriver(std::move(driver));

    TForm1 Form1;
    CentreOnScreen(Form1);
    Form1.show();
    return app.exec();
}
