#include "WindowPlacement.h"

#include <algorithm>

namespace {

// The start of a span of that length centred in [start, start + room), or the start itself
// when the span is longer.
int Centred(int start, int room, int length)
{
    return start + std::max(0, (room - length) / 2);
}

} // namespace

QRect PlaceInWorkArea(QSize client, QMargins frame, QRect workArea)
{
    const QSize framed = client.grownBy(frame);
    const QPoint corner(Centred(workArea.left(), workArea.width(), framed.width()),
                        Centred(workArea.top(), workArea.height(), framed.height()));
    return {corner + QPoint(frame.left(), frame.top()), client};
}

QRect KeepInWorkArea(QRect client, QMargins frame, QRect workArea)
{
    const QRect framed = client.marginsAdded(frame);
    const auto inside = [](int start, int length, int roomStart, int room) {
        return std::max(roomStart, std::min(start, roomStart + room - length));
    };
    const QPoint corner(inside(framed.left(), framed.width(), workArea.left(), workArea.width()),
                        inside(framed.top(), framed.height(), workArea.top(), workArea.height()));
    return {corner + QPoint(frame.left(), frame.top()), client.size()};
}
