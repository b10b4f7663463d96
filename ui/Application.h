// Application-wide set-up shared by the program entry and the tests.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QApplication;
class QWidget;

// "ZANTRO FLASH UPDATER": the program's name and the caption of the unhandled-error box.
[[nodiscard]] QString ApplicationTitle();

// Title and error boxes. The title is the application's name only: a display
// name would make the toolkit append it to the window title.
void SetUpApplication(QApplication& app);

// Below the floor: the client area of the scroll area that holds the window, and the window's
// own size in it (the system may have cut the top-level window to the screen).
struct ScrolledPlace {
    QRect client;
    QSize window;
};

// Places a top-level window, title bar and all, in the middle of its screen's work area, drawn
// smaller where it does not fit as designed (WindowFit). Below the floor, where even the smallest
// window does not fit, it says where a scroll area holding the window is to go.
std::optional<ScrolledPlace> CentreOnScreen(QWidget& window);
