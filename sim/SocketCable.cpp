// Socket handling behind the cable (POSIX or Winsock, through cable/). Everything is
// non-blocking and driven by socket notifiers on the event loop; a notifier may be dropped from
// inside its own signal (the device pulls the cable while it handles a read), so notifiers are
// released with deleteLater.
#include "SocketCable.h"

namespace sim {

namespace {

QString SystemError(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(cable::ErrorText(error).c_str()));
}

qintptr Notified(const cable::Socket& socket)
{
    return static_cast<qintptr>(socket.get());
}

} // namespace

SocketCable::SocketCable(std::string address, QObject* parent)
    : QObject(parent)
    , path_(std::move(address))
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
    if (!addressKnown_) {
        const cable::ParsedAddress parsed = cable::ParseAddress(path_, cable::AddressUse::Listen);
        if (!parsed.address)
            return QString::fromStdString(parsed.error);
        address_ = *parsed.address;
    }
    cable::Listener listener = cable::Listen(address_, 4);
    if (!listener.socket.valid())
        return QString::fromStdString(listener.error);
    // A port the system chose is kept, so the updater finds the cable again after a replug.
    address_ = listener.address;
    addressKnown_ = true;
    path_ = address_.text();
    listener_ = std::move(listener.socket);
    acceptNotifier_ = std::make_unique<QSocketNotifier>(Notified(listener_), QSocketNotifier::Read);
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
    cable::RemoveSocketFile(address_);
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
    cable::Socket peer = cable::Accept(listener_.get());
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
    connection_ = std::move(peer);
    readNotifier_ = std::make_unique<QSocketNotifier>(Notified(connection_), QSocketNotifier::Read);
    readNotifier_->setEnabled(!readingHeld());
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, &SocketCable::readOnce);
    writeNotifier_ =
        std::make_unique<QSocketNotifier>(Notified(connection_), QSocketNotifier::Write);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &SocketCable::flushOutput);
    emit connected();
}

bool SocketCable::readAvailable()
{
    std::uint8_t buffer[ReadChunk];
    const long count = cable::Receive(connection_.get(), buffer, sizeof buffer);
    if (count <= 0)
        return false;
    emit received(QByteArray(reinterpret_cast<const char*>(buffer), count));
    return true;
}

void SocketCable::readOnce()
{
    // One chunk per wake-up, so that a hold asked for while handling it stops the next read.
    std::uint8_t buffer[ReadChunk];
    const long count = cable::Receive(connection_.get(), buffer, sizeof buffer);
    if (count > 0) {
        emit received(QByteArray(reinterpret_cast<const char*>(buffer), count));
        return;
    }
    if (count == 0) {
        dropConnection(QStringLiteral("closed by the peer"));
        return;
    }
    const int error = cable::LastError();
    if (!cable::WouldBlock(error) && !cable::Interrupted(error))
        dropConnection(SystemError("recv", error));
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
        const long count = cable::Send(connection_.get(), output_.constData(),
                                       static_cast<std::size_t>(output_.size()));
        if (count > 0) {
            const QByteArray chunk = output_.left(count);
            output_.remove(0, count);
            emit sent(chunk);
            continue;
        }
        const int error = count < 0 ? cable::LastError() : 0;
        if (count < 0 && cable::WouldBlock(error)) {
            writeNotifier_->setEnabled(true);
            return;
        }
        if (count < 0 && cable::Interrupted(error))
            continue;
        dropConnection(SystemError("send", error));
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
