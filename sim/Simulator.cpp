// Event-loop glue around the device model. Cable events that happen while the model is busy
// (it pulled the cable, or a write failed) are handed back to it on the next loop pass.
#include "Simulator.h"

#include <cmath>
#include <cstdio>

namespace sim {

namespace {

constexpr qsizetype RecentLogLines = 1000;

// A view, not a copy: the byte array has to stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> Bytes(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

} // namespace

// The clock starts first because log times and deadlines are read from it. The options go straight
// to the model, which skips the log lines of this class's own setters; start() records the fault,
// auto and pull values in one line instead.
Simulator::Simulator(const SimOptions& options, QObject* parent)
    : QObject(parent)
    , options_(options)
    , cable_(options.socketPath)
    , model_(*this, options.settings, options.timing)
{
    clock_.start();
    model_.setFault(options.fault);
    model_.setAutoFunc(options.autoFunc);
    model_.pullAfterBytes(options.pullAfterBytes);
    log_.setListener([this](const std::string& line) {
        const QString text = QString::fromStdString(line);
        recentLog_.append(text);
        if (recentLog_.size() > RecentLogLines)
            recentLog_.removeFirst();
        emit logLine(text);
    });
    deadline_.setSingleShot(true);
    // Qt's default coarse timers may be off by about 5 percent, which would show in long erase or
    // flash periods.
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { withDevice([this] { model_.advance(now()); }); });
    connectCable();
}

Simulator::~Simulator()
{
    // Unplugged while everything still stands, so the log records the end of the link.
    cable_.unplug();
    log_.event(now(), "stopped");
    // model_ is declared after cable_ and is therefore destroyed before it. With signals blocked,
    // the cable's own destruction cannot run a handler that uses the model.
    cable_.blockSignals(true);
}

void Simulator::connectCable()
{
    connect(&cable_, &SocketCable::plugged, this, [this] {
        // The cable updates its path before it emits plugged(), so a port chosen by the system
        // appears here as the real one.
        log_.event(now(), "plugged " + cable_.path());
        emit changed();
    });
    connect(&cable_, &SocketCable::unplugged, this, [this] {
        log_.event(now(), "unplugged");
        emit changed();
    });
    connect(&cable_, &SocketCable::connected, this, [this] {
        log_.event(now(), "connected");
        emit changed();
    });
    connect(&cable_, &SocketCable::refused, this,
            [this] { log_.event(now(), "second connection refused"); });
    connect(&cable_, &SocketCable::disconnected, this, [this](const QString& why) {
        log_.event(now(), "disconnected: " + why.toStdString());
        // The reason is captured by copy because the call may run after the signal's argument is
        // gone.
        const auto lost = [this, why] {
            withDevice([this, why] { model_.connectionLost(now(), why.toStdString()); });
        };
        // When the model pulls the cable while handling received bytes, this signal arrives with
        // the model's receive() still on the stack. Queueing lets that call finish before
        // connectionLost() enters the model. Otherwise the model is told at once.
        if (insideDevice_)
            QMetaObject::invokeMethod(this, lost, Qt::QueuedConnection);
        else
            lost();
    });
    connect(&cable_, &SocketCable::received, this, [this](const QByteArray& bytes) {
        withDevice([this, &bytes] {
            const double at = now();
            // An erase that ended before these bytes came must show so in the log.
            model_.advance(at);
            std::span<const std::uint8_t> chunk = Bytes(bytes);
            // What lies behind an armed pull never reaches the device, so it is not logged.
            if (const std::optional<std::size_t> left = model_.pullArmed())
                chunk = chunk.first(std::min(*left, chunk.size()));
            log_.received(at, chunk);
            model_.receive(chunk, at);
        });
    });
    // Logged when the socket takes the bytes, not when the model hands them over, so one answer
    // written in two parts gives two log entries.
    connect(&cable_, &SocketCable::sent, this,
            [this](const QByteArray& bytes) { log_.sent(now(), Bytes(bytes)); });
}

// Opens the log before plugging in, so the log covers the link from its first event. A log that
// cannot be opened ends the start with no cable plugged. An existing file is appended to.
QString Simulator::start()
{
    if (!options_.logPath.empty()) {
        logFile_.open(options_.logPath, std::ios::out | std::ios::app);
        if (!logFile_)
            return QStringLiteral("cannot open the log %1")
                .arg(QString::fromStdString(options_.logPath));
        log_.setStream(&logFile_);
    }
    std::string started = "virerora-sim started, fault " + std::string(FaultName(model_.fault()));
    if (model_.autoFunc())
        started += ", auto";
    if (const std::optional<std::size_t> left = model_.pullArmed())
        started += ", pull after " + std::to_string(*left) + " bytes";
    log_.event(now(), started);
    return plug();
}

double Simulator::now() const
{
    return static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

// Must not be nested: the inner call would clear insideDevice_ while the outer operation still
// runs. The timer is stopped and armed afresh each time, since the operation may have moved, added
// or removed the next deadline.
template <typename Operation> void Simulator::withDevice(Operation operation)
{
    insideDevice_ = true;
    operation();
    insideDevice_ = false;
    deadline_.stop();
    if (const std::optional<double> at = model_.nextDeadline()) {
        // Rounded up so the timer does not fire before the deadline: 250.4 ms becomes 251, where
        // 250 would wake the model too early. A deadline already past gives 0 and fires on the
        // next loop pass.
        const double wait = std::max(0.0, *at - now());
        deadline_.start(static_cast<int>(std::ceil(wait * 1000.0)));
    }
    emit changed();
}

void Simulator::pressMode()
{
    withDevice([this] { model_.pressMode(now()); });
}

void Simulator::pressSetup()
{
    withDevice([this] { model_.pressSetup(now()); });
}

void Simulator::pressFunc()
{
    withDevice([this] { model_.pressFunc(now()); });
}

// Presses the same keys a person would. MODE is pressed only when the device is off, then SETUP
// until the state leaves Menu. The limit of 8 ends the loop if it never does.
void Simulator::switchOnInPcSetup()
{
    withDevice([this] {
        if (model_.state() == DeviceState::Off)
            model_.pressMode(now());
        // The menu has a handful of entries; this never needs more presses than that.
        for (int press = 0; press < 8 && model_.state() == DeviceState::Menu; ++press)
            model_.pressSetup(now());
    });
}

// Logs only the failure; a success is logged and announced by the handler for the cable's
// plugged() signal. Plugging a cable that is already in does nothing and returns an empty string.
QString Simulator::plug()
{
    const QString error = cable_.plug();
    if (!error.isEmpty())
        log_.event(now(), "plug failed: " + error.toStdString());
    return error;
}

void Simulator::unplug()
{
    cable_.unplug();
}

// Unchanged settings return early, so they leave no log line and no changed(). Versions are logged
// in stored units: 1.30 appears as 130.
void Simulator::setSettings(const DeviceSettings& settings)
{
    if (settings == model_.settings())
        return;
    const DeviceSettings& s = settings;
    log_.event(now(), "settings model " + std::to_string(s.model) + " serial " +
                          std::to_string(s.serial) + " submodel " + std::to_string(s.submodel) +
                          " firmware " + std::to_string(s.firmwareVersion) + " main-version " +
                          std::to_string(s.mainVersion) + " display-version " +
                          std::to_string(s.displayVersion));
    model_.setSettings(settings);
    emit changed();
}

void Simulator::setTiming(const DeviceTiming& timing)
{
    model_.setTiming(timing);
    char text[96];
    std::snprintf(text, sizeof text, "timing erase %.3f s, flash %.3f s", timing.eraseSeconds,
                  timing.flashSeconds);
    log_.event(now(), text);
    emit changed();
}

// Selecting the current fault again does nothing, so the log holds real changes only;
// setAutoFunc() works the same way.
void Simulator::setFault(Fault fault)
{
    if (fault == model_.fault())
        return;
    model_.setFault(fault);
    log_.event(now(), "fault " + std::string(FaultName(fault)));
    emit changed();
}

void Simulator::setAutoFunc(bool on)
{
    if (on == model_.autoFunc())
        return;
    model_.setAutoFunc(on);
    log_.event(now(), on ? "auto on" : "auto off");
    emit changed();
}

void Simulator::mark(const std::string& text)
{
    log_.event(now(), "note " + text);
}

// Emits no changed(), because the window shows nothing about an armed pull.
void Simulator::pullAfterBytes(std::size_t count)
{
    model_.pullAfterBytes(count);
    log_.event(now(), count > 0 ? "pull armed after " + std::to_string(count) + " bytes"
                                : std::string("pull disarmed"));
}

// The link is "none" without a cable, "waiting" when plugged with nobody connected, and
// "connected" otherwise. Versions are given in whole hundredths, as in the settings log line.
QString Simulator::statusLine() const
{
    // Built as plain text: the display line may hold a '%' that QString::arg would take up.
    const DeviceSettings& s = model_.settings();
    std::string link = "none";
    if (cable_.isPlugged())
        link = cable_.isConnected() ? "connected" : "waiting";
    const std::string line =
        "state=" + std::string(StateName(model_.state())) + " display=\"" + model_.display(now()) +
        "\" cable=" + (cable_.isPlugged() ? "plugged" : "unplugged") + " link=" + link +
        " fault=" + std::string(FaultName(model_.fault())) +
        " auto=" + (model_.autoFunc() ? "on" : "off") + " model=" + std::to_string(s.model) +
        " serial=" + std::to_string(s.serial) + " submodel=" + std::to_string(s.submodel) +
        " firmware=" + std::to_string(s.firmwareVersion) +
        " main-version=" + std::to_string(s.mainVersion) +
        " display-version=" + std::to_string(s.displayVersion) +
        " main-image=" + ImageStatusText(model_.image(ImageKind::Main)) +
        " display-image=" + ImageStatusText(model_.image(ImageKind::Display));
    return QString::fromStdString(line);
}

// send() returns false only when nobody is connected at the time of the call. True means the bytes
// were accepted for sending; a later write error shows up as a disconnect.
void Simulator::transmit(std::span<const std::uint8_t> bytes)
{
    if (!cable_.send(bytes))
        log_.event(now(), std::to_string(bytes.size()) + " bytes not sent: nobody connected");
}

void Simulator::note(std::string_view text)
{
    log_.event(now(), text);
}

void Simulator::pullCable()
{
    cable_.unplug();
}

// The cable pauses and resumes reading with its own timer. The second timer, set to the same
// length (1.5 s gives 1500 ms), only writes the log line, and stays silent if the connection has
// gone by then.
void Simulator::holdReading(double seconds)
{
    cable_.holdReading(static_cast<int>(std::lround(seconds * 1000.0)));
    QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000.0)), this, [this] {
        if (cable_.isConnected())
            log_.event(now(), "reading again");
    });
}

} // namespace sim
