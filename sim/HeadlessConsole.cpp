// Command interpretation and line-buffered input for headless runs. Replies are flushed one by
// one, because the reader on the other end of a pipe waits for each.
#include "HeadlessConsole.h"

#include <cerrno>
#include <unistd.h>

namespace sim {

HeadlessConsole::HeadlessConsole(Simulator& simulator, QObject* parent)
    : QObject(parent)
    , simulator_(simulator)
{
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
    if (command == QLatin1String("status") && arguments(0))
        return ok(simulator_.statusLine());
    if (command == QLatin1String("help") && arguments(0))
        return ok(QStringLiteral("commands: plug unplug mode setup func set fault status quit; "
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
    input_ = input;
    output_ = output;
    notifier_ = std::make_unique<QSocketNotifier>(input_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &HeadlessConsole::readInput);
}

void HeadlessConsole::readInput()
{
    char buffer[4096];
    const ssize_t count = ::read(input_, buffer, sizeof buffer);
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (count <= 0) {
        notifier_->setEnabled(false);
        emit quitRequested();
        return;
    }
    pending_.append(buffer, count);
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
            notifier_->setEnabled(false);
            emit quitRequested();
            return;
        }
    }
}

} // namespace sim
