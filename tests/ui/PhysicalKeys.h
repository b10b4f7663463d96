// Key events as a keyboard makes them: each carries the time it happened, as the platform's
// events do, so that the window can tell a person's next press from a platform's auto-repeat.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

class PhysicalKeys {
public:
    explicit PhysicalKeys(QWidget* window)
        : window(window)
    {
    }

    // Where Qt delivers a key: the focus widget, else the active window.
    [[nodiscard]] QWidget* target() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : window;
    }

    void send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              bool autoRepeat = false, QWidget* to = nullptr)
    {
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
        QKeyEvent event(type, key, modifiers, text, autoRepeat);
        event.setTimestamp(now);
        QApplication::sendEvent(to ? to : target(), &event);
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::KeyPress, key, modifiers);
    }
    void release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(QEvent::KeyRelease, key, modifiers);
    }
    // A short press as a person makes it, and the pause before the next one.
    void tap(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* to = nullptr)
    {
        send(QEvent::KeyPress, key, modifiers, false, to);
        pass(80);
        send(QEvent::KeyRelease, key, modifiers, false, to);
        pass(150);
    }
    // One auto-repeat as the platform reports it: a release and a press at the same moment,
    // marked as a repeat or, where the platform could not tell, not.
    void repeat(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool marked = true)
    {
        send(QEvent::KeyRelease, key, modifiers, marked);
        send(QEvent::KeyPress, key, modifiers, marked);
        pass(33);
    }
    void pass(quint64 milliseconds) { now += milliseconds; }

private:
    QWidget* window;
    quint64 now = 5000;
};
