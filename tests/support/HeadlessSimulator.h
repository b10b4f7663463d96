// virerora-sim run headless for a test: its socket and log in a folder the test owns, its
// commands written to its standard input and each reply read back as one line.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>

class HeadlessSimulator {
public:
    HeadlessSimulator() = default;
    HeadlessSimulator(const HeadlessSimulator&) = delete;
    HeadlessSimulator& operator=(const HeadlessSimulator&) = delete;
    ~HeadlessSimulator() { quit(); }

    // Starts the executable with these options after --headless, --socket and --log, and reads
    // its first line, which is "ready <socket>" once it listens. The cable's address is a socket
    // in the folder unless one is given (tcp:127.0.0.1:0 lets the system choose the port).
    void start(const QString& executable, const std::filesystem::path& folder,
               const QStringList& options, const QString& address = {})
    {
        socket =
            address.isEmpty() ? QString::fromStdString((folder / "sim.sock").string()) : address;
        log = QString::fromStdString((folder / "sim.log").string());
        QFile::remove(log); // the simulator appends
        process.start(executable,
                      QStringList{"--headless", "--socket", socket, "--log", log} + options);
        ready = readLine();
        // Where it listens, with the port the system gave.
        if (started())
            socket = ready.mid(QStringLiteral("ready ").size());
    }

    QString readLine(int milliseconds = 10000)
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(milliseconds))
                return QStringLiteral("<no line; stderr: %1>")
                    .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    QString command(const QString& line)
    {
        process.write((line + QLatin1Char('\n')).toUtf8());
        process.waitForBytesWritten(1000);
        return readLine();
    }

    // Asks it to quit, and makes sure it has.
    void quit()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.write("quit\n");
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(1000);
    }

    [[nodiscard]] bool started() const { return ready.startsWith(QStringLiteral("ready")); }

    QProcess process;
    QString socket;
    QString log;
    QString ready;
};
