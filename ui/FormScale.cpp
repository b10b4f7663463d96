/*
 * Rescales a window's existing widgets in place, by the ratio of the wanted share to the one
 * stored on the window. Geometry is multiplied from its current values, while icons and fonts
 * start from remembered designed sizes and so do not drift over repeated calls. The share is
 * stored last, so whoever hears of that change finds the new layout in place.
 */
#include "FormScale.h"

#include "TextFit.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace FormScale {
namespace {

const char* const DesignedIconSize = "vireroraDesignedIconSize";

// Both edges scaled, not the width: controls that met as designed still meet.
QRect Scaled(const QRect& rect, double k)
{
    const auto at = [k](int v) {
        return static_cast<int>(std::lround(v * k));
    };
    // At k 0.5, x 3 and width 5 give edges 2 and 4, so width 2. The width rounded alone would be 3
    // and overlap a neighbour at 8, which moves to 4.
    const int left = at(rect.left());
    const int top = at(rect.top());
    return {left, top, at(rect.left() + rect.width()) - left, at(rect.top() + rect.height()) - top};
}

} // namespace

double ControlsAt(const QWidget& window)
{
    const QVariant share = window.property(ShareProperty);
    return share.isValid() ? share.toDouble() : 1.0;
}

void DrawControlsAt(QWidget& window, double share)
{
    const double before = ControlsAt(window);
    if (std::abs(share - before) < 1e-6)
        return;
    // The controls already stand at the old share: from 0.8 to 0.6 they shrink by 0.75. A share
    // must be above 0, since the next call divides by it.
    const double k = share / before;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // A message box parented to the window is a window of its own.
        if (control->isWindow())
            continue;
        control->setGeometry(Scaled(control->geometry(), k));
        if (auto* button = qobject_cast<QAbstractButton*>(control);
            button && !button->icon().isNull()) {
            if (!button->property(DesignedIconSize).isValid())
                button->setProperty(DesignedIconSize, button->iconSize());
            const QSize designed = button->property(DesignedIconSize).toSize();
            button->setIconSize((QSizeF(designed) * share).toSize());
        }
    }
    TextFit::UseDesignedFontsAt(window, share);
    window.resize(Scaled(QRect(QPoint(), window.size()), k).size());
    window.setProperty(ShareProperty, share);
}

} // namespace FormScale
