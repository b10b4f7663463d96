// Headless control of the simulator: one command per input line, one reply line per command
// ("ok ..." or "error ..."), so a script or test can wait for each reply before going on.
//   plug | unplug | mode | setup | func | set FIELD VALUE | fault NAME | pull-after N | note TEXT |
//   status | help | quit
#pragma once

#include "Simulator.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdio>
#include <memory>

namespace sim {

class HeadlessConsole : public QObject {
    Q_OBJECT

public:
    explicit HeadlessConsole(Simulator& simulator, QObject* parent = nullptr);
    ~HeadlessConsole() override;

    // The reply to one command line, without line end; empty for a blank line.
    [[nodiscard]] QString execute(const QString& line);
    // "quit" was given.
    [[nodiscard]] bool quitting() const { return quit_; }

    // Reads commands from the descriptor `input` as they come and writes replies to `output`.
    void attach(int input, std::FILE* output);

signals:
    // After the reply to "quit", or at the end of the input.
    void quitRequested();

private:
    struct Inbox;

    // On the event loop's thread: what the reader read; empty at the end of the input.
    void received(const QByteArray& bytes);
    [[nodiscard]] QString set(const QString& field, const QString& value);

    Simulator& simulator_;
    std::shared_ptr<Inbox> inbox_;
    std::FILE* output_ = nullptr;
    QByteArray pending_;
    bool quit_ = false;
    bool ended_ = false;
};

} // namespace sim
