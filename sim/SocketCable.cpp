// POSIX socket handling behind the cable. Everything is non-blocking and driven by socket
// notifiers on the event loop; a notifier may be dropped from inside its own signal (the device
// pulls the cable while it handles a read), so notifiers are released with deleteLater.
#include "SocketCable.h"

#include "Cable.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>

namespace sim {

namespace {

QString SystemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

SocketCable::SocketCable(std::string path, QObject* parent)
    : QObject(parent)
    , path_(std::move(path))
{
    holdTimer_.setSingleShot(true);
    connect(&holdTimer_, &QTimer::timeout, this, [this] {
        if (readNotifier_)
            readNotifier_->setEnabled(true);
    });
}

SocketCable::~SocketCable()
{
    // Listeners may already be half destroyed; only the path has to go.
    blockSignals(true);
    unplug();
}

QString SocketCable::plug()
{
    if (isPlugged())
        return {};
    const auto address = cable::SocketAddress(path_);
    if (!address)
        return QStringLiteral("socket path must have 1 to %1 characters").arg(cable::MaxPathLength);
    const auto* generic = reinterpret_cast<const sockaddr*>(&*address);

    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return QStringLiteral("%1 exists and is not a socket")
                .arg(QString::fromStdString(path_));
        UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (probe.valid() && ::connect(probe.get(), generic, sizeof *address) == 0)
            return QStringLiteral("another program listens on %1")
                .arg(QString::fromStdString(path_));
        ::unlink(path_.c_str());
    }

    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.valid())
        return SystemError("socket");
    if (::bind(listener.get(), generic, sizeof *address) != 0)
        return SystemError("bind");
    if (::listen(listener.get(), 4) != 0) {
        const QString error = SystemError("listen");
        ::unlink(path_.c_str());
        return error;
    }
    listener_ = std::move(listener);
    acceptNotifier_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    connect(acceptNotifier_.get(), &QSocketNotifier::activated, this, &SocketCable::acceptPending);
    emit plugged();
    return {};
}

void SocketCable::unplug()
{
    if (!isPlugged())
        return;
    dropConnection(QStringLiteral("cable unplugged"));
    releaseNotifier(acceptNotifier_);
    listener_.reset();
    ::unlink(path_.c_str());
    emit unplugged();
}

void SocketCable::releaseNotifier(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

void SocketCable::acceptPending()
{
    UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!peer.valid())
        return;
    if (isConnected() && cable::WatchPeer(connection_.get()) == cable::PeerState::HungUp) {
        // The updater closes and at once opens again; its old connection's end may not have
        // been read yet. Take what it still sent, then let the new one in.
        while (isConnected())
            if (!readAvailable())
                dropConnection(QStringLiteral("closed by the peer"));
    }
    if (isConnected()) {
        emit refused();
        return;
    }
    cable::LimitBuffers(peer.get());
    connection_ = std::move(peer);
    readNotifier_ = std::make_unique<QSocketNotifier>(connection_.get(), QSocketNotifier::Read);
    readNotifier_->setEnabled(!readingHeld());
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, &SocketCable::readOnce);
    writeNotifier_ = std::make_unique<QSocketNotifier>(connection_.get(), QSocketNotifier::Write);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &SocketCable::flushOutput);
    emit connected();
}

bool SocketCable::readAvailable()
{
    std::uint8_t buffer[ReadChunk];
    const ssize_t count = ::recv(connection_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (count <= 0)
        return false;
    emit received(QByteArray(reinterpret_cast<const char*>(buffer), count));
    return true;
}

void SocketCable::readOnce()
{
    // One chunk per wake-up, so that a hold asked for while handling it stops the next read.
    std::uint8_t buffer[ReadChunk];
    const ssize_t count = ::recv(connection_.get(), buffer, sizeof buffer, 0);
    if (count > 0) {
        emit received(QByteArray(reinterpret_cast<const char*>(buffer), count));
        return;
    }
    if (count == 0) {
        dropConnection(QStringLiteral("closed by the peer"));
        return;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        dropConnection(SystemError("recv"));
}

bool SocketCable::send(std::span<const std::uint8_t> bytes)
{
    if (!isConnected())
        return false;
    output_.append(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qsizetype>(bytes.size()));
    flushOutput();
    return true;
}

void SocketCable::flushOutput()
{
    while (isConnected() && !output_.isEmpty()) {
        const ssize_t count =
            ::send(connection_.get(), output_.constData(), static_cast<std::size_t>(output_.size()),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            const QByteArray chunk = output_.left(count);
            output_.remove(0, count);
            emit sent(chunk);
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier_->setEnabled(true);
            return;
        }
        if (count < 0 && errno == EINTR)
            continue;
        dropConnection(SystemError("send"));
        return;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
}

void SocketCable::holdReading(int milliseconds)
{
    if (readNotifier_)
        readNotifier_->setEnabled(false);
    holdTimer_.start(milliseconds);
}

void SocketCable::dropConnection(const QString& why)
{
    if (!isConnected())
        return;
    releaseNotifier(readNotifier_);
    releaseNotifier(writeNotifier_);
    connection_.reset();
    output_.clear();
    emit disconnected(why);
}

} // namespace sim
