// Headless control of the simulator: one command per input line, one reply line per command
// ("ok ..." or "error ..."), so a script or test can wait for each reply before going on.
//   plug | unplug | mode | setup | func | set FIELD VALUE | fault NAME | status | help | quit
#pragma once

#include "Simulator.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <cstdio>
#include <memory>

namespace sim {

class HeadlessConsole : public QObject {
    Q_OBJECT

public:
    explicit HeadlessConsole(Simulator& simulator, QObject* parent = nullptr);

    // The reply to one command line, without line end; empty for a blank line.
    [[nodiscard]] QString execute(const QString& line);
    // "quit" was given.
    [[nodiscard]] bool quitting() const { return quit_; }

    // Reads commands from `input` as they come and writes replies to `output`.
    void attach(int input, std::FILE* output);

signals:
    // After the reply to "quit", or at the end of the input.
    void quitRequested();

private:
    void readInput();
    [[nodiscard]] QString set(const QString& field, const QString& value);

    Simulator& simulator_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int input_ = -1;
    std::FILE* output_ = nullptr;
    QByteArray pending_;
    bool quit_ = false;
};

} // namespace sim
