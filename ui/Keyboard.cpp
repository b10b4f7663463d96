// Enter, Return and Space press the Start/Next button while it is enabled, once per physical
// press: a held key's auto-repeats, or a press whose release has not come yet, press nothing,
// so a key held down cannot walk the user past a warning. Platforms do not always mark an
// auto-repeat as one (X sends it as a release and a press; Qt's xcb backend can only tell
// when the press is already queued), so a press that follows its key's release within a few
// milliseconds counts as a repeat too: the pair shares its timestamp, and no person presses
// again that fast. Space on a flag button the user chose is that button's own. The focus does
// not wander to a flag button while the Start/Next button waits.
#include "FlUpdate.h"

#include "Trace.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

bool IsGoKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// A quick double tap leaves 80 ms or more between release and press.
constexpr quint64 RepeatGapMs = 10;

} // namespace

bool TForm1::FilterGoKey(QObject* receiver, QKeyEvent* event)
{
    const int key = event->key();
    if (!IsGoKey(key))
        return false;
    const bool flagTakesSpace = key == Qt::Key_Space && receiver != GoBtn && receiver != this;
    if (event->type() == QEvent::KeyRelease) {
        if (!event->isAutoRepeat()) {
            heldKeys.erase(key);
            releasedAt[key] = event->timestamp();
        }
        // The Start/Next button was pressed on the key's way down; a flag button clicks on
        // the way up, as every button does.
        return !flagTakesSpace;
    }
    const auto released = releasedAt.find(key);
    const bool repeatAfterRelease = released != releasedAt.end() &&
                                    event->timestamp() >= released->second &&
                                    event->timestamp() - released->second <= RepeatGapMs;
    if (repeatAfterRelease && !event->isAutoRepeat())
        VIRERORA_TRACE(Wizard, "key 0x%x pressed again %llu ms after its release: an auto-repeat",
                       key, static_cast<unsigned long long>(event->timestamp() - released->second));
    const bool fresh = !event->isAutoRepeat() && !heldKeys.contains(key) && !repeatAfterRelease;
    heldKeys.insert(key);
    if (flagTakesSpace)
        return !fresh; // a flag button ignores auto-repeats, which would reach the window
    if (fresh && GoBtn->isEnabled())
        GoBtn->click();
    return true;
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (FilterGoKey(this, event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent* event)
{
    if (FilterGoKey(this, event)) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TForm1::changeEvent(QEvent* event)
{
    // A release that lands in another window (an error box) never reaches us; a key counts as
    // held only while this window has the keyboard.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        heldKeys.clear();
    QWidget::changeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    const bool ownButton =
        watched == GoBtn || watched == UKBtn || watched == DKBtn || watched == GBtn;
    if (ownButton && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        FilterGoKey(watched, static_cast<QKeyEvent*>(event)))
        return true;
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
