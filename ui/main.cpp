// The program entry: one application, one window, the event loop until that window closes.
#include "Application.h"
#include "D2XXUnit.h"
#include "FlUpdate.h"
#include "SelectDriver.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    SetUpApplication(app);

    auto driver = SelectDriver();
    qInfo("USB backend: %s", driver ? driver->name().c_str() : "none");
    D2XXUnit::UseDriver(std::move(driver));

    TForm1 Form1;
    CentreOnScreen(Form1);
    Form1.show();
    return app.exec();
}
