// Command interpretation and line-buffered input for headless runs. Replies are flushed one by
// one, because the reader on the other end of a pipe waits for each.
//
// Standard input is read by a thread of its own in a blocking read: Windows cannot watch a
// pipe or a console with a socket notifier, and one way on both keeps Linux testing the path
// Windows takes.
#include "HeadlessConsole.h"

#include <QMetaObject>

#include <cerrno>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace sim {
namespace {

// Blocks until there are bytes; 0 at the end of the input or on an error.
int ReadSome(int input, char* buffer, unsigned size)
{
#ifdef Q_OS_WIN
    const int count = ::_read(input, buffer, size);
    return count > 0 ? count : 0;
#else
    for (;;) {
        const ssize_t count = ::read(input, buffer, size);
        if (count >= 0)
            return static_cast<int>(count);
        if (errno == EINTR)
            continue;
        // Standard input may have been left non-blocking by whoever started us.
        pollfd ready{input, POLLIN, 0};
        if (errno != EAGAIN || ::poll(&ready, 1, -1) < 0)
            return 0;
    }
#endif
}

} // namespace

// Where the reader hands its bytes over. The reader cannot be woken from its read, so it is
// left to run to the process's end; the console it posts to may be gone before that.
struct HeadlessConsole::Inbox {
    std::mutex lock;
    HeadlessConsole* console = nullptr;

    void post(QByteArray bytes)
    {
        const std::lock_guard<std::mutex> guard(lock);
        // A posted call whose receiver is destroyed first is dropped with it.
        if (console != nullptr)
            QMetaObject::invokeMethod(
                console, [c = console, bytes = std::move(bytes)] { c->received(bytes); },
                Qt::QueuedConnection);
    }
};

HeadlessConsole::HeadlessConsole(Simulator& simulator, QObject* parent)
    : QObject(parent)
    , simulator_(simulator)
{
}

HeadlessConsole::~HeadlessConsole()
{
    if (inbox_) {
        const std::lock_guard<std::mutex> guard(inbox_->lock);
        inbox_->console = nullptr;
    }
}

QString HeadlessConsole::execute(const QString& line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString& command = words.first();
    const auto arguments = [&words](qsizetype count) {
        return words.size() == count + 1;
    };
    const auto ok = [](const QString& text) {
        return QStringLiteral("ok ") + text;
    };
    const auto display = [this] {
        return QString::fromStdString(simulator_.device().display(simulator_.now()));
    };

    if (command == QLatin1String("plug") && arguments(0)) {
        const QString error = simulator_.plug();
        return error.isEmpty() ? ok(QStringLiteral("plugged")) : QStringLiteral("error ") + error;
    }
    if (command == QLatin1String("unplug") && arguments(0)) {
        simulator_.unplug();
        return ok(QStringLiteral("unplugged"));
    }
    if (command == QLatin1String("mode") && arguments(0)) {
        simulator_.pressMode();
        return ok(display());
    }
    if (command == QLatin1String("setup") && arguments(0)) {
        simulator_.pressSetup();
        return ok(display());
    }
    if (command == QLatin1String("func") && arguments(0)) {
        simulator_.pressFunc();
        return ok(display());
    }
    if (command == QLatin1String("set") && arguments(2))
        return set(words[1], words[2]);
    if (command == QLatin1String("fault") && arguments(1)) {
        const std::optional<Fault> fault = FaultFromName(words[1].toStdString());
        if (!fault)
            return QStringLiteral("error unknown fault \"%1\"").arg(words[1]);
        simulator_.setFault(*fault);
        return ok(QStringLiteral("fault ") + words[1]);
    }
    if (command == QLatin1String("pull-after") && arguments(1)) {
        const std::optional<std::size_t> count = ParseByteCount(words[1]);
        if (!count)
            return QStringLiteral("error pull-after wants a byte count, not \"%1\"").arg(words[1]);
        simulator_.pullAfterBytes(*count);
        return ok(QStringLiteral("pull-after ") + QString::number(*count));
    }
    if (command == QLatin1String("note") && words.size() > 1) {
        // A mark in the log from whoever drives the simulator, such as where a run begins.
        const QString text = words.mid(1).join(QLatin1Char(' '));
        simulator_.mark(text.toStdString());
        return ok(QStringLiteral("noted"));
    }
    if (command == QLatin1String("status") && arguments(0))
        return ok(simulator_.statusLine());
    if (command == QLatin1String("help") && arguments(0))
        return ok(
            QStringLiteral(
                "commands: plug unplug mode setup func set fault pull-after note status quit; "
                "fields: auto %1")
                .arg(SettingFields().join(QLatin1Char(' '))));
    if (command == QLatin1String("quit") && arguments(0)) {
        quit_ = true;
        return ok(QStringLiteral("quit"));
    }
    return QStringLiteral("error cannot do \"%1\"").arg(line.simplified());
}

QString HeadlessConsole::set(const QString& field, const QString& value)
{
    const QString done = QStringLiteral("ok %1 %2").arg(field, value);
    if (field == QLatin1String("auto")) {
        if (value == QLatin1String("on") || value == QLatin1String("1"))
            simulator_.setAutoFunc(true);
        else if (value == QLatin1String("off") || value == QLatin1String("0"))
            simulator_.setAutoFunc(false);
        else
            return QStringLiteral("error auto is on or off, not \"%1\"").arg(value);
        return done;
    }
    DeviceSettings settings = simulator_.device().settings();
    DeviceTiming timing = simulator_.device().timing();
    const QString error = ApplySetting(settings, timing, field, value);
    if (!error.isEmpty())
        return QStringLiteral("error ") + error;
    if (field.endsWith(QLatin1String("-seconds")))
        simulator_.setTiming(timing);
    else
        simulator_.setSettings(settings);
    return done;
}

void HeadlessConsole::attach(int input, std::FILE* output)
{
    output_ = output;
    inbox_ = std::make_shared<Inbox>();
    inbox_->console = this;
    std::thread([input, inbox = inbox_] {
        char buffer[4096];
        for (;;) {
            const int count = ReadSome(input, buffer, sizeof buffer);
            if (count == 0) {
                inbox->post({});
                return;
            }
            inbox->post(QByteArray(buffer, count));
        }
    }).detach();
}

void HeadlessConsole::received(const QByteArray& bytes)
{
    if (quit_ || ended_)
        return;
    if (bytes.isEmpty()) {
        ended_ = true;
        emit quitRequested();
        return;
    }
    pending_.append(bytes);
    qsizetype end = 0;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        const QString reply = execute(line);
        if (reply.isEmpty())
            continue;
        std::fputs(reply.toUtf8().constData(), output_);
        std::fputc('\n', output_);
        std::fflush(output_);
        if (quit_) {
            emit quitRequested();
            return;
        }
    }
}

} // namespace sim
