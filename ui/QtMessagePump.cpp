#include "QtMessagePump.h"

#include <QCoreApplication>

QtMessagePump::QtMessagePump()
{
    timer.setSingleShot(true);
    // Coarse timers may fire up to 5 % early or late; the capture's short polls need precision.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
}

void QtMessagePump::processMessages()
{
    QCoreApplication::processEvents();
}

void QtMessagePump::waitFor(std::chrono::milliseconds duration)
{
    if (waiting) {
        // A handler that runs inside a wait waits in a loop of its own.
        QEventLoop inner;
        QTimer::singleShot(duration, Qt::PreciseTimer, &inner, &QEventLoop::quit);
        inner.exec();
        return;
    }
    waiting = true;
    timer.start(duration);
    loop.exec();
    waiting = false;
}
