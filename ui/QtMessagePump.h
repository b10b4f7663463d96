// The window's side of the device code's waits: pending events are dispatched, and a wait
// sleeps in the event loop until a timer ends it, so the window stays alive without a spin.
#pragma once

#include "MessagePump.h"

#include <QEventLoop>
#include <QTimer>

class QtMessagePump : public MessagePump {
public:
    QtMessagePump();

    void processMessages() override;
    void waitFor(std::chrono::milliseconds duration) override;

private:
    // Kept for the next wait: the capture waits every few milliseconds.
    QEventLoop loop;
    QTimer timer;
    bool waiting = false;
};
