// The main window over a fake bridge, on a virtual clock, with both kinds of error box
// recorded instead of shown.
#pragma once

#include "DeviceFixture.h"
#include "ErrorBoxes.h"
#include "FlUpdate.h"
#include "FormTestAccess.h"
#include "VirtualClockPump.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <memory>

// The record the device sends after its 0xCC marker.
struct DeviceSettings {
    std::uint16_t model = 4410;
    std::uint16_t serial = 1234;
    std::uint16_t mainVersion = 140;
    std::uint16_t displayVersion = 200;
    std::uint8_t submodel = 1;
    std::uint8_t firmware = 103;

    [[nodiscard]] std::vector<std::uint8_t> answer() const
    {
        return {0x00,
                0x42,
                0xCC,
                static_cast<std::uint8_t>(model >> 8),
                static_cast<std::uint8_t>(model),
                static_cast<std::uint8_t>(serial >> 8),
                static_cast<std::uint8_t>(serial),
                0,
                0,
                0,
                static_cast<std::uint8_t>(mainVersion >> 8),
                static_cast<std::uint8_t>(mainVersion),
                static_cast<std::uint8_t>(displayVersion >> 8),
                static_cast<std::uint8_t>(displayVersion),
                submodel,
                firmware,
                0,
                0,
                0};
    }
};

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
        fake->clock = [this] {
            return clock.now();
        };
        fake->block = [this](std::chrono::milliseconds ms) {
            clock.advance(ms);
        };
        form = std::make_unique<TForm1>();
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

    // The device answers the identify command the way a Virerora in "PC SETUP" does once FUNC
    // is pressed.
    void answerIdentity(const DeviceSettings& settings)
    {
        fake->afterCall = [this, settings](const FakeFtdiDriver::Record& r) {
            if (r.call == FakeFtdiDriver::Call::Write && r.bytes.size() == 8 && r.bytes[2] == 9)
                fake->deliver(settings.answer());
        };
    }

    void press() { form->GoBtn->click(); }

    // From Start to the state-4 press with the device connected and answering.
    void upToIdentity(const DeviceSettings& settings = {})
    {
        start();
        press(); // 1
        fake->plug();
        form->Timer1Timer();
        press(); // 2
        press(); // 3
        answerIdentity(settings);
        press(); // 4
    }
    void upToTransfer()
    {
        upToIdentity();
        ASSERT_EQ(form->step(), WizardStep::LastWarning);
        press(); // 5
        fake->clearLog();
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
    std::vector<Box> unhandled;
};
