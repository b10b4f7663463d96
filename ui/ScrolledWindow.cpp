#include "ScrolledWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScrollBar>
#include <QShowEvent>

ScrolledWindow::ScrolledWindow(QWidget& window, const QRect& client, QSize windowSize)
    : window(window)
{
    setObjectName(QStringLiteral("ScrolledWindow"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWindowTitle(window.windowTitle());
    setWindowIcon(window.windowIcon());
    setWidget(&window);
    // Whole again: a top-level window taller than the screen is cut to it (Windows, Wine).
    window.resize(windowSize);
    window.installEventFilter(this);
    setGeometry(client);
    // The lowest row, the Start button and the flags, in view from the start: at the bottom
    // whenever the range is set (on Windows only once the native window has its size), until
    // the owner scrolls.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (!ownerScrolled)
            verticalScrollBar()->setValue(maximum);
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this] { ownerScrolled = true; });
    // The Start button in view, and whatever takes the keyboard after it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && this->window.isAncestorOf(now))
            ensureWidgetVisible(now);
    });
}

void ScrolledWindow::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (!event->spontaneous())
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

ScrolledWindow::~ScrolledWindow()
{
    // The window is its owner's, not the scroll area's.
    window.removeEventFilter(this);
    (void)takeWidget();
}

void ScrolledWindow::closeEvent(QCloseEvent* event)
{
    // The window decides: a close that comes while one of its handlers runs waits for it.
    closing = true;
    const bool closed = !window.isVisible() || window.close();
    closing = false;
    if (!closed) {
        event->ignore();
        return;
    }
    QScrollArea::closeEvent(event);
}

bool ScrolledWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window) {
        switch (event->type()) {
        case QEvent::WindowTitleChange: setWindowTitle(window.windowTitle()); break;
        case QEvent::Hide:
            // The window closed itself (the wizard's last state, or a deferred close).
            if (!closing && !window.isVisible() && isVisible())
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        default: break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
