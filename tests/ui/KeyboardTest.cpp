// The Start/Next button from the keyboard: one physical press is one press, wherever the focus
// is, however long the key is held and whatever lands while the wizard waits.
#include "FormFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

using Call = FakeFtdiDriver::Call;

namespace {

// Where Qt delivers a key: the focus widget, else the active window.
QWidget* KeyTarget(QWidget* window)
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : window;
}

void SendKey(QWidget* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             bool autoRepeat)
{
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    QKeyEvent event(type, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(KeyTarget(window), &event);
}

} // namespace

class Keyboard : public FormFixture {
protected:
    void activate()
    {
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
    }

    // What an X server sends for a key held down: the press, then release and press pairs
    // marked as auto-repeats, then the real release.
    void holdKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int repeats = 60,
                 const std::function<void()>& whileHeld = {})
    {
        SendKey(form.get(), QEvent::KeyPress, key, modifiers, false);
        for (int i = 0; i < repeats; ++i) {
            SendKey(form.get(), QEvent::KeyRelease, key, modifiers, true);
            SendKey(form.get(), QEvent::KeyPress, key, modifiers, true);
            if (whileHeld && i == repeats / 2)
                whileHeld();
        }
        SendKey(form.get(), QEvent::KeyRelease, key, modifiers, false);
    }

    // A device that is plugged in and answers at once, so that nothing but the keyboard holds
    // the wizard back.
    void readyDevice()
    {
        start();
        activate();
        fake->plug();
        form->Timer1Timer();
        answerIdentity({});
    }
};

TEST_F(Keyboard, aHeldKeyMovesTheWizardExactlyOneState)
{
    enum class Focus { Button, Window, Flag };
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        Focus focus;
    } cases[] = {
        {"Return on the button", Qt::Key_Return, Qt::NoModifier, Focus::Button},
        {"Space on the button", Qt::Key_Space, Qt::NoModifier, Focus::Button},
        {"keypad Enter on the button", Qt::Key_Enter, Qt::KeypadModifier, Focus::Button},
        {"Return on the window", Qt::Key_Return, Qt::NoModifier, Focus::Window},
        {"Space on the window", Qt::Key_Space, Qt::NoModifier, Focus::Window},
        {"keypad Enter on the window", Qt::Key_Enter, Qt::KeypadModifier, Focus::Window},
        {"Return on a flag button", Qt::Key_Return, Qt::NoModifier, Focus::Flag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        readyDevice();
        switch (c.focus) {
        case Focus::Button: form->GoBtn->setFocus(); break;
        case Focus::Window: form->setFocus(); break;
        case Focus::Flag: form->UKBtn->setFocus(); break;
        }
        ASSERT_EQ(form->step(), WizardStep::SwitchOnInServiceMode);
        holdKey(c.key, c.modifiers);
        EXPECT_EQ(form->step(), WizardStep::ConnectCable)
            << "one state, not the wizard's whole way";
        EXPECT_TRUE(fake->writes().empty()) << "the device heard nothing";

        // The next physical press is the next press.
        holdKey(c.key, c.modifiers, 5);
        EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);
        EXPECT_EQ(form->language(), 2);
    }
}

TEST_F(Keyboard, pressesWithoutAReleaseInBetweenCountOnce)
{
    readyDevice();
    form->GoBtn->setFocus();
    for (int i = 0; i < 10; ++i)
        QTest::keyPress(KeyTarget(form.get()), Qt::Key_Return);
    EXPECT_EQ(form->step(), WizardStep::ConnectCable);
    QTest::keyRelease(KeyTarget(form.get()), Qt::Key_Return);
    QTest::keyClick(KeyTarget(form.get()), Qt::Key_Return);
    EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);
}

TEST_F(Keyboard, aKeyHeldThroughTheIdentityExchangeDoesNotPressOnAfterIt)
{
    readyDevice();
    for (int state = 1; state <= 3; ++state)
        QTest::keyClick(KeyTarget(form.get()), Qt::Key_Return);
    ASSERT_EQ(form->step(), WizardStep::ReadIdentity);
    // Auto-repeats arrive while the exchange waits for the device, and after it, once the
    // button is enabled again.
    int repeatsDuringWait = 0;
    duringWait = [&] {
        ++repeatsDuringWait;
        SendKey(form.get(), QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, true);
        SendKey(form.get(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, true);
    };
    SendKey(form.get(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, false);
    duringWait = nullptr;
    ASSERT_GT(repeatsDuringWait, 0);
    ASSERT_EQ(form->step(), WizardStep::LastWarning);
    ASSERT_TRUE(form->GoBtn->isEnabled());
    for (int i = 0; i < 30; ++i) {
        SendKey(form.get(), QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, true);
        SendKey(form.get(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, true);
    }
    EXPECT_EQ(form->step(), WizardStep::LastWarning) << "the last warning stays until a new press";
    EXPECT_TRUE(form->Comment->text().startsWith("Press the FUNC button."));
    SendKey(form.get(), QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, false);

    QTest::keyClick(KeyTarget(form.get()), Qt::Key_Return);
    EXPECT_EQ(form->step(), WizardStep::Transfer);
    EXPECT_TRUE(form->Comment->text().startsWith("WARNING..."));
    EXPECT_EQ(fake->callsOf(Call::SetTimeouts).back().a, 500u) << "no transfer started";
}

TEST_F(Keyboard, spaceHeldOnAFlagButtonChoosesItsLanguageOnceAndPressesNothing)
{
    readyDevice();
    form->DKBtn->setFocus();
    holdKey(Qt::Key_Space);
    EXPECT_EQ(form->language(), 1);
    EXPECT_EQ(form->step(), WizardStep::SwitchOnInServiceMode)
        << "its auto-repeats did not reach the Start/Next button";
}

TEST_F(Keyboard, theFocusStaysOnAFlagButtonTheUserChoseWhenTheButtonComesBack)
{
    readyDevice();
    QTest::keyClick(KeyTarget(form.get()), Qt::Key_Return);
    fake->unplug();
    form->Timer1Timer();
    QTest::keyClick(KeyTarget(form.get()), Qt::Key_Return); // 2: waits for the cable
    ASSERT_FALSE(form->GoBtn->isEnabled());
    form->GBtn->setFocus(Qt::TabFocusReason);
    fake->plug();
    form->Timer1Timer();
    ASSERT_TRUE(form->GoBtn->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form->GBtn);
}

TEST_F(Keyboard, aLostReleaseDoesNotSwallowTheNextPress)
{
    readyDevice();
    form->GoBtn->setFocus();
    SendKey(form.get(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, false);
    ASSERT_EQ(form->step(), WizardStep::ConnectCable);
    // The release went to another window, which took the keyboard for a moment.
    QEvent deactivated(QEvent::ActivationChange);
    QApplication::setActiveWindow(nullptr);
    QApplication::sendEvent(form.get(), &deactivated);
    activate();
    form->GoBtn->setFocus();
    QTest::keyClick(KeyTarget(form.get()), Qt::Key_Return);
    EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);
}
