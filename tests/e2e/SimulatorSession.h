// The real updater window with the virtual cable, against a headless virerora-sim process: its
// commands on stdin, its log read back as the proof of what crossed the cable.
#pragma once

#include "D2XXUnit.h"
#include "ErrorBoxes.h"
#include "FlUpdate.h"
#include "FormTestAccess.h"
#include "ScratchDirectory.h"
#include "SimulatorDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class SimulatorSession : public ::testing::Test {
protected:
    using Bytes = std::vector<std::uint8_t>;

    struct LogLine {
        double time;
        Bytes bytes;
    };

    void startSimulator(QStringList options = {})
    {
        socketPath = QString::fromStdString((scratch.location() / "sim.sock").string());
        logPath = QString::fromStdString((scratch.location() / "sim.log").string());
        QFile::remove(logPath); // the simulator appends
        simulator.setProgram(QStringLiteral(VIRERORA_SIM_PATH));
        simulator.setArguments(QStringList{"--headless", "--auto", "--socket", socketPath, "--log",
                                           logPath, "--flash-seconds", "2"} +
                               options);
        simulator.start();
        ASSERT_TRUE(simulator.waitForStarted(5000));
        ASSERT_TRUE(readLine().startsWith("ready")) << "the simulator did not come up";

        D2XXUnit::ResetState();
        D2XXUnit::UseDriver(std::make_shared<ftdi::SimulatorDriver>(socketPath.toStdString()));
        D2XXUnit::SetErrorBoxPresenter([this](const std::string& text) { boxes.push_back(text); });
        ErrorBoxes::SetUnhandledPresenter(
            [this](const QString&, const QString& text) { unhandled.push_back(text); });
        form = std::make_unique<TForm1>();
        form->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // VIRERORA_KEEP_LOG names a file that receives the simulator's log, for a look by hand.
        if (const QString keep = qEnvironmentVariable("VIRERORA_KEEP_LOG"); !keep.isEmpty()) {
            QFile::remove(keep);
            QFile::copy(logPath, keep);
        }
        form.reset();
        D2XXUnit::UseDriver(nullptr);
        D2XXUnit::SetErrorBoxPresenter({});
        ErrorBoxes::SetUnhandledPresenter({});
        if (simulator.state() != QProcess::NotRunning) {
            simulator.write("quit\n");
            if (!simulator.waitForFinished(3000))
                simulator.kill();
        }
    }

    QString readLine()
    {
        QElapsedTimer clock;
        clock.start();
        while (!simulator.canReadLine() && clock.elapsed() < 10000)
            simulator.waitForReadyRead(100);
        return QString::fromUtf8(simulator.readLine()).trimmed();
    }

    // One command to the simulator, and its reply.
    QString command(const QString& line)
    {
        simulator.write((line + '\n').toUtf8());
        return readLine();
    }

    void press() { form->GoBtn->click(); }
    void tick() { form->Timer1Timer(); }

    // From Start to the identity press, the device answering at once.
    void upToIdentity()
    {
        tick(); // the start sequence opened the device; Start waits for the monitor
        press();
        ASSERT_TRUE(form->connected()) << "the virtual cable did not connect";
        press();
        press();
        press();
    }

    // Lets the window and the simulator run for a while.
    static void runFor(int ms)
    {
        // In the event loop, so the wait sleeps instead of spinning.
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // What the simulator read from the cable, chunk by chunk, with the time it came.
    [[nodiscard]] std::vector<LogLine> received() const
    {
        std::vector<LogLine> lines;
        QFile log(logPath);
        if (!log.open(QIODevice::ReadOnly))
            return lines;
        while (!log.atEnd()) {
            const QList<QByteArray> fields = log.readLine().trimmed().split(' ');
            if (fields.size() == 4 && fields[1] == "RX") {
                const QByteArray bytes = QByteArray::fromHex(fields[3]);
                lines.push_back({fields[0].toDouble(), Bytes(bytes.begin(), bytes.end())});
            }
        }
        return lines;
    }

    [[nodiscard]] Bytes receivedStream() const
    {
        Bytes all;
        for (const LogLine& line : received())
            all.insert(all.end(), line.bytes.begin(), line.bytes.end());
        return all;
    }

    // When the byte at this offset of the stream came.
    [[nodiscard]] double arrivalOf(std::size_t offset) const
    {
        std::size_t seen = 0;
        for (const LogLine& line : received()) {
            seen += line.bytes.size();
            if (offset < seen)
                return line.time;
        }
        return -1;
    }

    ScratchDirectory scratch;
    QProcess simulator;
    QString socketPath;
    QString logPath;
    std::unique_ptr<TForm1> form;
    std::vector<std::string> boxes;
    std::vector<QString> unhandled;
};
