// virerora-sim: a Virerora lap timer at the far end of a socket cable. With --headless it runs
// without a display and takes commands on stdin; otherwise it opens its window.
#include "HeadlessConsole.h"
#include "SimOptions.h"
#include "SimWindow.h"
#include "Simulator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include "UniqueFd.h"

#include <csignal>
#include <sys/socket.h>
#else
#include <qt_windows.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Write end of the pipe that turns SIGINT and SIGTERM into an orderly quit, so the socket path
// is removed on the way out.
int signalPipe = -1;

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe, &byte, 1);
}
#else
// Ctrl+C and closing the console arrive on a thread of their own; the quit is queued to the
// event loop, so the log records the end of the link.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
    return TRUE;
}
#endif

QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    // Parsed before the application exists, so --help and mistakes need no display.
    const sim::ParsedOptions parsed = sim::ParseOptions(Arguments(argc, argv));
    if (parsed.helpRequested) {
        std::fputs(parsed.helpText.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "virerora-sim: %s\n", parsed.error.toLocal8Bit().constData());
        return 2;
    }
    const bool headless = parsed.options.headless;
    std::unique_ptr<QCoreApplication> application =
        headless ? std::make_unique<QCoreApplication>(argc, argv)
                 : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("virerora-sim"));

#ifdef Q_OS_UNIX
    int pipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipe) != 0) {
        std::perror("virerora-sim: socketpair");
        return 1;
    }
    const UniqueFd signalWrite(pipe[0]);
    const UniqueFd signalRead(pipe[1]);
    signalPipe = signalWrite.get();
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QSocketNotifier signalNotifier(signalRead.get(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, application.get(),
                     &QCoreApplication::quit);
#else
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#endif

    sim::Simulator simulator(parsed.options);
    if (const QString error = simulator.start(); !error.isEmpty()) {
        std::fprintf(stderr, "virerora-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }

    if (headless) {
        simulator.switchOnInPcSetup();
        sim::HeadlessConsole console(simulator);
        QObject::connect(&console, &sim::HeadlessConsole::quitRequested, application.get(),
                         &QCoreApplication::quit, Qt::QueuedConnection);
        console.attach(0, stdout);
        // With a TCP port 0 this names the port the system gave; scripts read it from here.
        std::printf("ready %s\n", simulator.cable().path().c_str());
        std::fflush(stdout);
        return application->exec();
    }
    sim::SimWindow window(simulator);
    window.show();
    return application->exec();
}
