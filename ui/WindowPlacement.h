// Where a window opens: its frame, title bar included, centred in the screen's work area (the
// screen less the taskbar). A frame larger than the work area starts at its top left corner, so
// the title bar is on the screen and the owner can always move the window.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// The client area's place for a window of that client size and frame.
[[nodiscard]] QRect PlaceInWorkArea(QSize client, QMargins frame, QRect workArea);

// The client area's place for a window moved as little as it must for its frame to be inside
// the work area, or, where the frame is larger, to start at the work area's top left corner.
[[nodiscard]] QRect KeepInWorkArea(QRect client, QMargins frame, QRect workArea);
