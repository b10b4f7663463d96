// Enter and Space press the Start/Next button while it is enabled, wherever the focus is, and
// the focus does not wander to a flag button while the button waits.
#include "FlUpdate.h"

#include <QKeyEvent>
#include <QPushButton>

void TForm1::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (GoBtn->isEnabled())
            GoBtn->click();
        event->accept();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != GoBtn)
        return QWidget::eventFilter(watched, event);
    // Qt hands the focus of a button that is being disabled to the next control, a flag
    // button, where a Space meant for the wizard would switch the language. The window keeps
    // it instead, and gives it back when the button comes on again.
    if (event->type() == QEvent::FocusOut && !GoBtn->isEnabled())
        focusLeftWithButton = true;
    if (event->type() == QEvent::EnabledChange) {
        if (!GoBtn->isEnabled() && focusLeftWithButton)
            setFocus(Qt::OtherFocusReason);
        else if (GoBtn->isEnabled() && (focusWidget() == this || !focusWidget()))
            GoBtn->setFocus(Qt::OtherFocusReason);
        focusLeftWithButton = false;
    }
    return QWidget::eventFilter(watched, event);
}
