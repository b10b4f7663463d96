// The Start/Next button from the keyboard: one physical press is one press, wherever the focus
// is, however long the key is held and whatever lands while the wizard waits.
#include "FormFixture.h"
#include "PhysicalKeys.h"

#include <QApplication>
#include <QKeyEvent>

using Call = FakeFtdiDriver::Call;

class Keyboard : public FormFixture {
protected:
    void activate()
    {
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
    }

    // What an X server sends for a key held down: the press, then release and press pairs
    // sharing a timestamp, which Qt marks as auto-repeats when it can tell (`unmarked` of
    // them it could not), then the real release.
    void holdKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int repeats = 60,
                 int unmarkedEvery = 0)
    {
        keys.press(key, modifiers);
        keys.pass(250);
        for (int i = 0; i < repeats; ++i)
            keys.repeat(key, modifiers, unmarkedEvery == 0 || i % unmarkedEvery != 0);
        keys.release(key, modifiers);
        keys.pass(200);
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

    PhysicalKeys keys{nullptr};

    void SetUp() override
    {
        FormFixture::SetUp();
        keys = PhysicalKeys(form.get());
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
    // Every auto-repeat marked as one, or, as Qt's xcb backend delivers them when the press
    // of a pair is not yet queued, some of them plain releases and presses.
    for (const int unmarkedEvery : {0, 3, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", unmarked every " << unmarkedEvery);
            TearDown();
            SetUp();
            readyDevice();
            switch (c.focus) {
            case Focus::Button: ui.GoBtn->setFocus(); break;
            case Focus::Window: form->setFocus(); break;
            case Focus::Flag: ui.UKBtn->setFocus(); break;
            }
            ASSERT_EQ(form->step(), WizardStep::SwitchOnInServiceMode);
            holdKey(c.key, c.modifiers, 60, unmarkedEvery);
            EXPECT_EQ(form->step(), WizardStep::ConnectCable)
                << "one state, not the wizard's whole way";
            EXPECT_TRUE(fake->writes().empty()) << "the device heard nothing";

            // The next physical press is the next press.
            holdKey(c.key, c.modifiers, 5, unmarkedEvery);
            EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);
            EXPECT_EQ(form->language(), Language::English);
        }
    }
}

TEST_F(Keyboard, aQuickSecondPressIsASecondPress)
{
    // Release to press: from a fast double tap down to the shortest gap that still counts.
    for (const quint64 gap : {150, 40, 11}) {
        SCOPED_TRACE(gap);
        TearDown();
        SetUp();
        readyDevice();
        ui.GoBtn->setFocus();
        keys.press(Qt::Key_Return);
        keys.pass(60);
        keys.release(Qt::Key_Return);
        keys.pass(gap);
        keys.press(Qt::Key_Return);
        keys.release(Qt::Key_Return);
        EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);
    }
}

// The bound between a platform's auto-repeat and a person's press: a press 10 ms after its
// key's release, unmarked, is still the repeat; one millisecond later it is a press.
TEST_F(Keyboard, aPressTenMillisecondsAfterItsReleaseIsARepeatAndElevenAPress)
{
    const struct {
        quint64 gap;   // release to press
        bool onButton; // through the button's filter, else the window's own key handler
        WizardStep step;
    } cases[] = {
        {10, true, WizardStep::ConnectCable},
        {11, true, WizardStep::SelectPcSetup},
        {10, false, WizardStep::ConnectCable},
        {11, false, WizardStep::SelectPcSetup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gap << " ms, " << (c.onButton ? "button" : "window"));
        TearDown();
        SetUp();
        readyDevice();
        if (c.onButton)
            ui.GoBtn->setFocus();
        else
            form->setFocus();
        ASSERT_EQ(keys.target(), c.onButton ? static_cast<QWidget*>(ui.GoBtn) : form.get());
        keys.press(Qt::Key_Return);
        keys.pass(60);
        keys.release(Qt::Key_Return);
        ASSERT_EQ(form->step(), WizardStep::ConnectCable);
        keys.pass(c.gap);
        keys.press(Qt::Key_Return);
        keys.release(Qt::Key_Return);
        EXPECT_EQ(form->step(), c.step);
    }
}

TEST_F(Keyboard, pressesWithoutAReleaseInBetweenCountOnce)
{
    readyDevice();
    ui.GoBtn->setFocus();
    for (int i = 0; i < 10; ++i)
        keys.press(Qt::Key_Return);
    EXPECT_EQ(form->step(), WizardStep::ConnectCable);
    keys.release(Qt::Key_Return);
    keys.pass(200);
    keys.tap(Qt::Key_Return);
    EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);
}

TEST_F(Keyboard, aKeyHeldThroughTheIdentityExchangeDoesNotPressOnAfterIt)
{
    readyDevice();
    for (int state = 1; state <= 3; ++state)
        keys.tap(Qt::Key_Return);
    ASSERT_EQ(form->step(), WizardStep::ReadIdentity);
    // Auto-repeats arrive while the exchange waits for the device, and after it, once the
    // button is enabled again.
    int repeatsDuringWait = 0;
    duringWait = [&] {
        ++repeatsDuringWait;
        keys.repeat(Qt::Key_Return);
    };
    keys.press(Qt::Key_Return);
    duringWait = nullptr;
    ASSERT_GT(repeatsDuringWait, 0);
    ASSERT_EQ(form->step(), WizardStep::LastWarning);
    ASSERT_TRUE(ui.GoBtn->isEnabled());
    for (int i = 0; i < 30; ++i) {
        keys.repeat(Qt::Key_Return);
    }
    EXPECT_EQ(form->step(), WizardStep::LastWarning) << "the last warning stays until a new press";
    EXPECT_TRUE(ui.Comment->text().startsWith("Press the FUNC button."));
    keys.release(Qt::Key_Return);
    keys.pass(300);

    keys.tap(Qt::Key_Return);
    EXPECT_EQ(form->step(), WizardStep::Transfer);
    EXPECT_TRUE(ui.Comment->text().startsWith("WARNING..."));
    EXPECT_EQ(fake->callsOf(Call::SetTimeouts).back().a, 500u) << "no transfer started";
}

TEST_F(Keyboard, spaceHeldOnAFlagButtonChoosesItsLanguageOnceAndPressesNothing)
{
    for (const int unmarkedEvery : {0, 3}) {
        SCOPED_TRACE(unmarkedEvery);
        TearDown();
        SetUp();
        readyDevice();
        int clicks = 0;
        QObject::connect(ui.DKBtn, &QPushButton::clicked, [&] { ++clicks; });
        ui.DKBtn->setFocus();
        holdKey(Qt::Key_Space, Qt::NoModifier, 60, unmarkedEvery);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(form->language(), Language::Danish);
        EXPECT_EQ(form->step(), WizardStep::SwitchOnInServiceMode)
            << "its auto-repeats did not reach the Start/Next button";
    }
}

TEST_F(Keyboard, theFocusStaysOnAFlagButtonTheUserMovedItToAfterTheButtonCameBack)
{
    readyDevice();
    ui.GoBtn->setFocus();
    keys.tap(Qt::Key_Return); // 1
    fake->unplug();
    form->Timer1Timer();
    keys.tap(Qt::Key_Return); // 2: the button goes off while it has the focus
    ASSERT_FALSE(ui.GoBtn->isEnabled());
    fake->plug();
    form->Timer1Timer();
    ASSERT_TRUE(ui.GoBtn->isEnabled());
    ASSERT_EQ(QApplication::focusWidget(), ui.GoBtn) << "it got its focus back";

    ui.GBtn->setFocus(Qt::TabFocusReason); // the user's choice
    keys.tap(Qt::Key_Return);              // 3
    ASSERT_EQ(form->step(), WizardStep::ReadIdentity);
    std::vector<QWidget*> focusWhileOff;
    duringWait = [&] {
        if (!ui.GoBtn->isEnabled())
            focusWhileOff.push_back(QApplication::focusWidget());
    };
    keys.tap(Qt::Key_Return); // 4: off again while the device answers
    duringWait = nullptr;
    ASSERT_EQ(form->step(), WizardStep::LastWarning);
    ASSERT_FALSE(focusWhileOff.empty());
    for (QWidget* focus : focusWhileOff)
        EXPECT_EQ(focus, ui.GBtn);
    EXPECT_EQ(QApplication::focusWidget(), ui.GBtn);
}

TEST_F(Keyboard, autoRepeatsOfAKeyPressedInAnotherWindowPressNothing)
{
    readyDevice();
    ui.GoBtn->setFocus();
    // Enter goes down on an error box's OK, which closes on the press; the key stays down a
    // little too long, and its auto-repeats come to the window, active again.
    QApplication::setActiveWindow(nullptr);
    QEvent deactivated(QEvent::ActivationChange);
    QApplication::sendEvent(form.get(), &deactivated);
    activate();
    ui.GoBtn->setFocus();
    for (int i = 0; i < 20; ++i)
        keys.repeat(Qt::Key_Return, Qt::NoModifier, i % 4 != 3);
    keys.release(Qt::Key_Return);
    EXPECT_EQ(form->step(), WizardStep::SwitchOnInServiceMode);

    keys.pass(300);
    keys.tap(Qt::Key_Return);
    EXPECT_EQ(form->step(), WizardStep::ConnectCable) << "a real press still counts";
}

TEST_F(Keyboard, theFocusStaysOnAFlagButtonTheUserChoseWhenTheButtonComesBack)
{
    readyDevice();
    keys.tap(Qt::Key_Return);
    fake->unplug();
    form->Timer1Timer();
    keys.tap(Qt::Key_Return); // 2: waits for the cable
    ASSERT_FALSE(ui.GoBtn->isEnabled());
    ui.GBtn->setFocus(Qt::TabFocusReason);
    fake->plug();
    form->Timer1Timer();
    ASSERT_TRUE(ui.GoBtn->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), ui.GBtn);
}

TEST_F(Keyboard, aLostReleaseDoesNotSwallowTheNextPress)
{
    readyDevice();
    ui.GoBtn->setFocus();
    keys.press(Qt::Key_Return);
    ASSERT_EQ(form->step(), WizardStep::ConnectCable);
    // The release went to another window, which took the keyboard for a moment.
    QEvent deactivated(QEvent::ActivationChange);
    QApplication::setActiveWindow(nullptr);
    QApplication::sendEvent(form.get(), &deactivated);
    activate();
    ui.GoBtn->setFocus();
    keys.tap(Qt::Key_Return);
    EXPECT_EQ(form->step(), WizardStep::SelectPcSetup);
}
