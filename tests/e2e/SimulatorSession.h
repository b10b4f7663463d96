// The real updater window with the virtual cable, against a headless virerora-sim process: its
// commands on stdin, its log read back as the proof of what crossed the cable.
#pragma once

#include "Bytes.h"
#include "D2XXUnit.h"
#include "ErrorBoxes.h"
#include "FlUpdate.h"
#include "FormTestAccess.h"
#include "HeadlessSimulator.h"
#include "ScratchDirectory.h"
#include "SimulatorLog.h"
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

// An address as the updater's command line takes it; a bad one throws, failing the test.
inline cable::Address CableAddress(const std::string& text)
{
    return cable::ParseAddress(text, cable::AddressUse::Connect).address.value();
}

class SimulatorSession : public ::testing::Test {
protected:
    void startSimulator(QStringList options = {})
    {
        simulator.start(QStringLiteral(VIRERORA_SIM_PATH), scratch.location(),
                        QStringList{"--auto", "--flash-seconds", "2"} + options, cableAddress);
        ASSERT_TRUE(simulator.started())
            << "the simulator did not come up: " << simulator.ready.toStdString();
        socketPath = simulator.socket;
        logPath = simulator.log;

        D2XXUnit::ResetState();
        D2XXUnit::UseDriver(
            std::make_shared<ftdi::SimulatorDriver>(CableAddress(socketPath.toStdString())));
        D2XXUnit::SetErrorBoxPresenter([this](const std::string& text) { boxes.push_back(text); });
        ErrorBoxes::SetUnhandledPresenter(
            [this](const QString&, const QString& text) { unhandled.push_back(text); });
        form = std::make_unique<TForm1>();
        ui = TForm1TestAccess::widgets(*form);
        form->show();
        QCoreApplication::processEvents();
    }

    // A new simulator and window for the next case of a table.
    void restartSimulator(const QStringList& options)
    {
        TearDown();
        boxes.clear();
        unhandled.clear();
        startSimulator(options);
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
        simulator.quit();
    }

    // One command to the simulator, and its reply.
    QString command(const QString& line) { return simulator.command(line); }

    void press() { ui.GoBtn->click(); }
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

    // What the simulator read from the cable, and when.
    [[nodiscard]] simlog::SimLog simulatorLog() const
    {
        return simlog::ReadSimLog(logPath.toStdString());
    }
    [[nodiscard]] Bytes receivedStream() const { return simulatorLog().rx; }
    // When the byte at this offset of the stream came.
    [[nodiscard]] double arrivalOf(std::size_t offset) const
    {
        return simulatorLog().rxTime(offset);
    }

    // Where the simulator listens: empty for a socket in the scratch folder, or
    // tcp:127.0.0.1:0 for a port of the system's choosing.
    QString cableAddress;
    ScratchDirectory scratch;
    HeadlessSimulator simulator;
    QString socketPath;
    QString logPath;
    std::unique_ptr<TForm1> form;
    FormWidgets ui;
    std::vector<std::string> boxes;
    std::vector<QString> unhandled;
};
