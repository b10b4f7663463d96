// The window on a screen too small for it even at its smallest: inside a scroll area as high as
// the work area, so that its title bar stays on the screen and the Start button is in view; the
// owner scrolls up to read the steps. The window keeps its own title, close and keys.
#pragma once

#include <QScrollArea>

class ScrolledWindow : public QScrollArea {
public:
    // Takes the window in, at its size, with the scroll area at that client area; the window
    // stays the caller's.
    ScrolledWindow(QWidget& window, const QRect& client, QSize windowSize);
    ~ScrolledWindow() override;
    ScrolledWindow(const ScrolledWindow&) = delete;
    ScrolledWindow& operator=(const ScrolledWindow&) = delete;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window;
    // Within its own close, the window's hiding is not a close of its own.
    bool closing = false;
    bool ownerScrolled = false;
};
