// The simulated USB cable: a stream socket, at a Unix path or on a loopback TCP port, carrying
// the raw serial bytes in both directions and nothing else. Plugged means it listens and one
// peer at a time may connect; unplugged means the connection is closed and nothing listens
// (the path is gone, the port closed). The kernel buffers are kept to a few KiB, like the
// bridge's small FIFO, so when the device stops reading the peer's writes back up instead of
// vanishing into the kernel.
#pragma once

#include "Cable.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace sim {

class SocketCable : public QObject {
    Q_OBJECT

public:
    // The most one read takes; each read becomes one RX line in the log.
    static constexpr std::size_t ReadChunk = 4096;

    // The address as the options give it: a socket path or tcp:127.0.0.1:PORT.
    explicit SocketCable(std::string address, QObject* parent = nullptr);
    ~SocketCable() override;

    // Where it listens, as text. A TCP port 0 asks the system for a port on the first plug;
    // from then on this names that port, and later plugs listen on it again.
    [[nodiscard]] const std::string& path() const { return path_; }
    // Starts listening, replacing a stale socket file nobody listens on. Returns why it could
    // not, or an empty string.
    [[nodiscard]] QString plug();
    void unplug();
    [[nodiscard]] bool isPlugged() const { return listener_.valid(); }
    [[nodiscard]] bool isConnected() const { return connection_.valid(); }

    // Queues the bytes for the peer; false, and nothing queued, without a connection.
    bool send(std::span<const std::uint8_t> bytes);
    // Stops reading for a while; the connection and writes carry on.
    void holdReading(int milliseconds);
    [[nodiscard]] bool readingHeld() const { return holdTimer_.isActive(); }

signals:
    void plugged();
    void unplugged();
    void connected();
    void disconnected(const QString& why);
    // Another peer tried to connect while one was connected; it was closed at once.
    void refused();
    void received(const QByteArray& bytes);
    void sent(const QByteArray& bytes);

private:
    void acceptPending();
    // Reads one chunk without waiting; false when nothing more came (or the peer has gone).
    bool readAvailable();
    void readOnce();
    void flushOutput();
    void dropConnection(const QString& why);
    void releaseNotifier(std::unique_ptr<QSocketNotifier>& notifier);

    std::string path_;
    cable::Address address_; // set by the first plug that parses the path
    bool addressKnown_ = false;
    cable::Socket listener_;
    cable::Socket connection_;
    std::unique_ptr<QSocketNotifier> acceptNotifier_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QByteArray output_;
    QTimer holdTimer_;
};

} // namespace sim
