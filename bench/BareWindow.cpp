// The yardstick for the updater's start: an empty Qt window of the updater's size, started and
// timed the same way, so the ratio shows what the updater adds to Qt's own start.
//
//   bench-bare-window [WIDTH HEIGHT]
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QWidget window;
    window.resize(arguments.size() > 2 ? arguments[1].toInt() : 409,
                  arguments.size() > 2 ? arguments[2].toInt() : 649);
    window.show();
    return app.exec();
}
