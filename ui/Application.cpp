#include "Application.h"

#include "ErrorBoxes.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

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

void CentreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           screen->availableGeometry()));
}
