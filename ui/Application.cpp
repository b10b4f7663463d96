#include "Application.h"

#include "ErrorBoxes.h"
#include "FormScale.h"
#include "Trace.h"
#include "WindowFit.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QFontInfo>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qplatformwindow.h>

#include <QStyle>

#include <cmath>
#include <memory>

QString ApplicationTitle()
{
    return QStringLiteral("ZANTRO FLASH UPDATER");
}

void SetUpApplication(QApplication& app)
{
    app.setApplicationName(ApplicationTitle());
    ErrorBoxes::SetDevicePresenter({});
    ErrorBoxes::SetUnhandledPresenter({});
}

namespace {

enum class Placement { Centre, KeepInside };

// A rectangle in a screen's logical pixels at one share, in its logical pixels at another. Qt
// scales a screen's coordinates about its top left corner.
QRect Reshared(const QRect& rect, QPoint origin, double from, double to)
{
    const double k = from / to;
    const QPointF corner = QPointF(rect.topLeft() - origin) * k + QPointF(origin);
    return {corner.toPoint(), (QSizeF(rect.size()) * k).toSize()};
}

QMargins Reshared(const QMargins& m, double from, double to)
{
    const double k = from / to;
    return {qRound(m.left() * k), qRound(m.top() * k), qRound(m.right() * k),
            qRound(m.bottom() * k)};
}

// The client area a scroll area takes below the floor, or none where the window is whole.
std::optional<ScrolledPlace> Fit(QWidget& window, Placement how)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    // Windows knows the frame once a native window exists; a desktop whose window manager
    // draws the frame says nothing of it before the window is shown. A window made before its
    // share is chosen would keep drawing at the old one, so a bare one of the same kind is asked.
    const QMargins drawnFrame = [&] {
        if (window.windowHandle() && window.windowHandle()->handle())
            return window.windowHandle()->frameMargins();
        QWindow probe(screen);
        probe.setFlags(window.windowFlags());
        probe.create();
        return probe.frameMargins();
    }();
    const double before = WindowFit::DrawnAt(*screen);
    const QPoint origin = screen->geometry().topLeft();
    const QRect workArea = screen->availableGeometry();
    // The system draws the frame at the screen's own scaling, whatever the window's share.
    const QMargins frame = Reshared(drawnFrame, before, 1);
    const QRect ownWorkArea = Reshared(workArea, origin, before, 1);
    const double scale = screen->devicePixelRatio() / before;
    // The size as designed, whatever share the controls are laid out at now.
    const QSize designed = (QSizeF(window.size()) / FormScale::ControlsAt(window)).toSize();
    const WindowFit::Fit fit = WindowFit::ForWorkArea(designed, frame, ownWorkArea.size(), scale);
    const WindowFit::Split split = WindowFit::SplitShare(fit.factor, scale);
    WindowFit::DrawAt(*screen, split.screen);
    FormScale::DrawControlsAt(window, split.controls);
    const QSize laidOut = window.size();
    (void)window.winId();
    QWindow* handle = window.windowHandle();

    const QMargins frameNow = Reshared(frame, 1, split.screen);
    const QRect workNow = Reshared(ownWorkArea, origin, 1, split.screen);
    const QRect client =
        how == Placement::Centre
            ? PlaceInWorkArea(window.size(), frameNow, workNow)
            : KeepInWorkArea(Reshared(window.geometry(), origin, before, split.screen), frameNow,
                             workNow);
    window.setGeometry(client);
    // Qt leaves a shown window whose logical geometry has not changed where it is on the screen;
    // a hidden one takes its geometry when shown.
    if (split.screen != before && window.isVisible() && handle && handle->handle()) {
        handle->handle()->setGeometry(QHighDpi::toNativeWindowGeometry(client, handle));
        // Nor does it tell the widgets that their pixels have changed.
        QEvent changed(QEvent::ScreenChangeInternal);
        QCoreApplication::sendEvent(handle, &changed);
    }

    // For whoever helps an owner whose window is cut or off the screen, in the screen's own
    // logical pixels.
    const QRect ownClient = Reshared(client, origin, split.screen, 1);
    const QRect framed = ownClient.marginsAdded(frame);
    const QFontInfo font(window.font());
    VIRERORA_TRACE(Wizard,
                   "window: frame %d,%d %dx%d, client %d,%d %dx%d, work area %d,%d %dx%d, "
                   "scale %.2f, drawn at %d %%%s, font %s %d px",
                   framed.x(), framed.y(), framed.width(), framed.height(), ownClient.x(),
                   ownClient.y(), ownClient.width(), ownClient.height(), ownWorkArea.x(),
                   ownWorkArea.y(), ownWorkArea.width(), ownWorkArea.height(), scale,
                   qRound(fit.factor * 100),
                   fit.belowFloor ? " (the smallest, too large: in a scroll area)" : "",
                   qUtf8Printable(font.family()), font.pixelSize());
    if (!fit.belowFloor || how != Placement::Centre)
        return std::nullopt;
    // As high as the work area, and as wide as the window and a scroll bar, centred across.
    const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize scrolled(laidOut.width() + bar,
                         workNow.height() - frameNow.top() - frameNow.bottom());
    return ScrolledPlace{PlaceInWorkArea(scrolled, frameNow, workNow), laidOut};
}

} // namespace

std::optional<ScrolledPlace> CentreOnScreen(QWidget& window)
{
    const std::optional<ScrolledPlace> scrolled = Fit(window, Placement::Centre);
    if (scrolled || window.property("vireroraFollowsScreen").toBool() || !window.windowHandle())
        return scrolled;
    window.setProperty("vireroraFollowsScreen", true);
    // Another screen, or a taskbar moved or resized: the window is fitted again where it is.
    auto follow = [&window] {
        static bool fitting = false;
        if (fitting || !window.isVisible() || window.isMaximized() || window.isFullScreen())
            return;
        fitting = true;
        Fit(window, Placement::KeepInside);
        fitting = false;
    };
    auto workArea = std::make_shared<QMetaObject::Connection>();
    auto watch = [&window, workArea, follow](QScreen* screen) {
        QObject::disconnect(*workArea);
        if (screen)
            *workArea =
                QObject::connect(screen, &QScreen::availableGeometryChanged, &window, follow);
    };
    watch(window.windowHandle()->screen());
    QObject::connect(window.windowHandle(), &QWindow::screenChanged, &window,
                     [watch, follow](QScreen* screen) {
                         watch(screen);
                         follow();
                     });
    return std::nullopt;
}
