// The main window over a fake bridge, on a virtual clock, with both kinds of error box
// recorded instead of shown.
#pragma once

#include "Bytes.h"
#include "DeviceFixture.h"
#include "ErrorBoxes.h"
#include "FlUpdate.h"
#include "FormTestAccess.h"
#include "IdentityAnswer.h"
#include "VirtualClockPump.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <utility>

class FormFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        unhandled.clear();
        duringWait = nullptr;
        ErrorBoxes::SetUnhandledPresenter([this](const QString& caption, const QString& text) {
            unhandled.push_back({caption, text});
        });
        followVirtualClock(clock);
        form = std::make_unique<TForm1>();
        ui = TForm1TestAccess::widgets(*form);
        auto virtualPump = std::make_unique<VirtualClockPump>(clock);
        pump = virtualPump.get();
        pump->onMessages = [this] {
            QCoreApplication::processEvents();
            if (duringWait)
                duringWait();
        };
        form->UseMessagePump(std::move(virtualPump));
    }
    void TearDown() override
    {
        form.reset();
        ErrorBoxes::SetUnhandledPresenter({});
        DeviceFixture::TearDown();
    }

    // Shows the window, which runs its start sequence.
    void start()
    {
        form->show();
        QCoreApplication::processEvents();
    }

    void answerIdentity(const DeviceSettings& settings)
    {
        AnswerIdentityWhenAsked(*fake, settings);
    }

    void press() { ui.GoBtn->click(); }

    // From Start to the state-4 press with the device connected and answering.
    void upToIdentity(const DeviceSettings& settings = {})
    {
        upToPcSetup();
        answerIdentity(settings);
        press(); // 4
    }
    // From Start to the state-4 press, not yet made, with the device connected.
    void upToPcSetup()
    {
        start();
        press(); // 1
        fake->plug();
        form->Timer1Timer();
        press(); // 2
        press(); // 3
    }
    void upToTransfer()
    {
        upToIdentity();
        ASSERT_EQ(form->step(), WizardStep::LastWarning);
        press(); // 5
        fake->clearLog();
    }

    // Presses the button, and runs `action` once in the first wait of what the press does.
    void pressAndOnceWhileItWaits(const std::function<void()>& action)
    {
        EXPECT_TRUE(OnceWhileItWaits(
            duringWait, [this] { press(); }, action))
            << "the press waited";
    }

    // The device's 43 s of flashing pass on the window's clock, and Timer2 fires.
    void flashWaitPasses()
    {
        clock.advance(std::chrono::seconds(43));
        form->Timer2Timer();
    }

    struct Box {
        QString caption;
        QString text;
    };

    VirtualClock clock;
    VirtualClockPump* pump = nullptr;
    std::function<void()> duringWait;
    std::unique_ptr<TForm1> form;
    FormWidgets ui;
    std::vector<Box> unhandled;
};
