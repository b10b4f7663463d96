// Puts the device model at the end of the socket cable: feeds it what the cable reads, sends
// what it answers, times its erase and flash periods on the event loop, and writes the log.
// The headless console and the window both operate the device only through this class, so
// every key press and setting change is logged the same way.
#pragma once

#include "DeviceModel.h"
#include "EventLog.h"
#include "SimOptions.h"
#include "SocketCable.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <fstream>

namespace sim {

class Simulator : public QObject, private DeviceHost {
    Q_OBJECT

public:
    explicit Simulator(const SimOptions& options, QObject* parent = nullptr);
    ~Simulator() override;

    // Opens the log and plugs the cable in. Returns why it could not, or an empty string.
    [[nodiscard]] QString start();

    // Seconds since the simulator was made; the log's clock.
    [[nodiscard]] double now() const;

    [[nodiscard]] const DeviceModel& device() const { return model_; }
    [[nodiscard]] const SocketCable& cable() const { return cable_; }
    [[nodiscard]] const SimOptions& options() const { return options_; }

    void pressMode();
    void pressSetup();
    void pressFunc();
    // Switched on in service mode with PC SETUP selected, as the updater expects to find it.
    void switchOnInPcSetup();
    [[nodiscard]] QString plug();
    void unplug();
    void setSettings(const DeviceSettings& settings);
    void setTiming(const DeviceTiming& timing);
    void setFault(Fault fault);
    void setAutoFunc(bool on);
    // The cable comes out once `count` more bytes have been read; 0 disarms.
    void pullAfterBytes(std::size_t count);
    // Writes "note TEXT" to the log.
    void mark(const std::string& text);

    // The latest log lines, for a view that opens after they were written.
    [[nodiscard]] const QStringList& recentLog() const { return recentLog_; }

    // state=... display="..." cable=... and the settings, on one line.
    [[nodiscard]] QString statusLine() const;

signals:
    // Something the window shows may have changed.
    void changed();
    void logLine(const QString& line);

private:
    void transmit(std::span<const std::uint8_t> bytes) override;
    void note(std::string_view text) override;
    void pullCable() override;
    void holdReading(double seconds) override;

    // Runs an operation on the model, then re-arms the deadline timer and tells the views.
    template <typename Operation> void withDevice(Operation operation);
    void connectCable();

    SimOptions options_;
    QElapsedTimer clock_;
    std::ofstream logFile_;
    EventLog log_;
    SocketCable cable_;
    DeviceModel model_;
    QTimer deadline_;
    QStringList recentLog_;
    // The model must not be re-entered from a host call it is making.
    bool insideDevice_ = false;
};

} // namespace sim
