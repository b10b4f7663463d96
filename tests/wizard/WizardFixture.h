// The wizard without its window: a stand-in window that records what the wizard asks of it, the
// USB layer over a fake bridge, and a message pump on a virtual clock.
#pragma once

#include "Bytes.h"
#include "DeviceFixture.h"
#include "IdentityAnswer.h"
#include "VirtualClockPump.h"
#include "Wizard.h"
#include "WizardTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

// The wizard's enums by their numbers in failure messages, not as raw bytes.
inline void PrintTo(WizardStep value, std::ostream* out)
{
    *out << int(value);
}
inline void PrintTo(Explanation value, std::ostream* out)
{
    *out << int(value);
}
inline void PrintTo(Caption value, std::ostream* out)
{
    *out << int(value);
}
inline void PrintTo(Tint value, std::ostream* out)
{
    *out << int(value);
}
inline void PrintTo(Language value, std::ostream* out)
{
    *out << int(value);
}

class RecordingWindow : public WizardWindow {
public:
    enum class Kind { Show, StartMonitor, StartFlashTimer, StopFlashTimer, Close };
    struct Call {
        Kind kind;
        std::chrono::milliseconds wait{}; // StartFlashTimer's wait, StartMonitor's interval
        friend bool operator==(const Call&, const Call&) = default;
        friend void PrintTo(const Call& call, std::ostream* out)
        {
            static const char* const names[] = {"Show", "StartMonitor", "StartFlashTimer",
                                                "StopFlashTimer", "Close"};
            *out << names[static_cast<int>(call.kind)];
            if (call.kind == Kind::StartFlashTimer || call.kind == Kind::StartMonitor)
                *out << '(' << call.wait.count() << " ms)";
        }
    };

    void Show() override
    {
        calls.push_back({Kind::Show});
        if (onShow)
            onShow();
    }
    void StartMonitor(std::chrono::milliseconds interval) override
    {
        calls.push_back({Kind::StartMonitor, interval});
    }
    void StartFlashTimer(std::chrono::milliseconds wait) override
    {
        calls.push_back({Kind::StartFlashTimer, wait});
    }
    void StopFlashTimer() override { calls.push_back({Kind::StopFlashTimer}); }
    void Close() override { calls.push_back({Kind::Close}); }
    void Record(const UpdateEvent& event) override { records.push_back(event); }

    // Every call but Show, whose number follows the transfer's pieces.
    [[nodiscard]] std::vector<Call> callsBesideShow() const
    {
        std::vector<Call> rest;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(rest),
                     [](const Call& call) { return call.kind != Kind::Show; });
        return rest;
    }
    [[nodiscard]] bool showed() const
    {
        return std::any_of(calls.begin(), calls.end(),
                           [](const Call& call) { return call.kind == Kind::Show; });
    }

    std::vector<Call> calls;
    std::function<void()> onShow;
    // What the wizard told the run's record.
    std::vector<UpdateEvent> records;
};

using WindowCall = RecordingWindow::Call;
using WindowCalls = std::vector<WindowCall>;
inline const WindowCall StartMonitorCall{RecordingWindow::Kind::StartMonitor,
                                         Wizard::MonitorInterval};
inline const WindowCall StopFlashTimerCall{RecordingWindow::Kind::StopFlashTimer};
inline const WindowCall CloseCall{RecordingWindow::Kind::Close};
inline WindowCall StartFlashTimerCall(std::chrono::milliseconds wait)
{
    return {RecordingWindow::Kind::StartFlashTimer, wait};
}

// The step lines lit, by their numbers 1..8.
inline std::array<bool, 8> Lit(std::initializer_list<int> lines)
{
    std::array<bool, 8> lit{};
    for (int line : lines)
        lit[static_cast<std::size_t>(line - 1)] = true;
    return lit;
}

// Every field, so that "nothing changed" means nothing.
inline void ExpectSameView(const WizardView& before, const WizardView& after)
{
    EXPECT_EQ(after.language, before.language);
    EXPECT_EQ(after.titleSaysFound, before.titleSaysFound);
    EXPECT_EQ(after.stepLit, before.stepLit);
    EXPECT_EQ(after.explanation, before.explanation);
    EXPECT_EQ(after.explanationBytes, before.explanationBytes);
    EXPECT_EQ(after.caption, before.caption);
    EXPECT_EQ(after.captionLanguage, before.captionLanguage);
    EXPECT_EQ(after.buttonEnabled, before.buttonEnabled);
    EXPECT_EQ(after.progress.mode, before.progress.mode);
    EXPECT_EQ(after.progress.value, before.progress.value);
    EXPECT_EQ(after.progress.maximum, before.progress.maximum);
    EXPECT_EQ(after.device.recordShown, before.device.recordShown);
    EXPECT_EQ(after.device.statusSaysFound, before.device.statusSaysFound);
    for (auto line : {&DevicePanel::model, &DevicePanel::serialNumber, &DevicePanel::mainVersion,
                      &DevicePanel::displayVersion, &DevicePanel::flashProgram}) {
        EXPECT_EQ((after.device.*line).value, (before.device.*line).value);
        EXPECT_EQ((after.device.*line).tint, (before.device.*line).tint);
    }
    EXPECT_EQ(after.software.model, before.software.model);
    EXPECT_EQ(after.software.mainVersion, before.software.mainVersion);
    EXPECT_EQ(after.software.displayVersion, before.software.displayVersion);
    EXPECT_EQ(after.software.target, before.software.target);
    EXPECT_EQ(after.software.mainFirmware, before.software.mainFirmware);
    EXPECT_EQ(after.software.displayFirmware, before.software.displayFirmware);
    EXPECT_EQ(after.sent, before.sent);
    EXPECT_EQ(after.usbProblem, before.usbProblem);
    EXPECT_EQ(after.adaptersListed, before.adaptersListed);
}

inline const Bytes LeadInFrame = FrameBytes(0x00);
inline const Bytes IdentifyFrame = FrameBytes(0x09);

class WizardFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        followVirtualClock(clock);
        duringWait = nullptr;
        pump.passes = 0;
        pump.onMessages = [this] {
            // A device that never answers keeps the capture polling for ever.
            if (pump.passes > MaxPasses)
                throw std::runtime_error("the wizard waits without end");
            if (duringWait)
                duringWait();
        };
        window.calls.clear();
        window.records.clear();
        window.onShow = nullptr;
        wizard = std::make_unique<Wizard>(window, pump);
    }
    void TearDown() override
    {
        wizard.reset();
        DeviceFixture::TearDown();
    }
    // A fresh wizard, bridge and window, for the next case of a table.
    void fresh()
    {
        TearDown();
        SetUp();
    }

    // The window's first showing, without a device; what it asked of the window is forgotten.
    void start()
    {
        wizard->Start();
        window.calls.clear();
    }
    void tick() { wizard->MonitorTick(); }
    void plugAndTick()
    {
        fake->plug();
        tick();
    }
    void unplugAndTick()
    {
        fake->unplug();
        tick();
    }
    void press() { wizard->Press(); }
    void setStep(WizardStep step) { WizardTestAccess::setStep(*wizard, step); }
    void setButton(bool enabled) { WizardTestAccess::setButtonEnabled(*wizard, enabled); }
    [[nodiscard]] WizardView view() const { return wizard->View(); }

    void answerIdentity(const DeviceSettings& settings)
    {
        AnswerIdentityWhenAsked(*fake, settings);
    }

    // From Start to the state-4 press, not yet made, with the device connected.
    void upToPcSetup()
    {
        start();
        press(); // 1
        plugAndTick();
        press(); // 2
        press(); // 3
        ASSERT_EQ(wizard->Step(), WizardStep::ReadIdentity);
    }
    // The state-4 press made against a device with these settings.
    void upToIdentity(const DeviceSettings& settings = {})
    {
        upToPcSetup();
        answerIdentity(settings);
        press();
    }
    // Up to the state-6 press, not yet made; the bridge's log and the window's calls cleared.
    void upToTransfer()
    {
        upToIdentity();
        ASSERT_EQ(wizard->Step(), WizardStep::LastWarning);
        press(); // 5
        fake->clearLog();
        window.calls.clear();
    }

    // Presses, and runs `action` once in the first wait of what the press does.
    void pressAndOnceWhileItWaits(const std::function<void()>& action)
    {
        EXPECT_TRUE(OnceWhileItWaits(
            duringWait, [this] { press(); }, action))
            << "the press waited";
    }

    static constexpr int MaxPasses = 100000;

    VirtualClock clock;
    VirtualClockPump pump{clock};
    RecordingWindow window;
    std::unique_ptr<Wizard> wizard;
    std::function<void()> duringWait;
};
