#include "QtMessagePump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void QtMessagePump::processMessages()
{
    QCoreApplication::processEvents();
}

void QtMessagePump::waitFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Coarse timers may fire up to 5 % early or late; the short capture polls need precision.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(duration);
    loop.exec();
}
