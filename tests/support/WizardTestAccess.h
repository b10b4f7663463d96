// Lets tests put the wizard in the state a scenario starts from.
#pragma once

#include "ImageDigest.h"
#include "SendFirmware.h"
#include "Wizard.h"

#include <array>
#include <chrono>
#include <cstdint>

struct WizardTestAccess {
    // Any byte: the wizard must cope with values outside its states too.
    static void setStep(Wizard& wizard, std::uint8_t step) { wizard.step_ = WizardStep{step}; }
    static void setStep(Wizard& wizard, WizardStep step) { wizard.step_ = step; }
    // Any byte, as with the step: a value without texts sets none.
    static void setLanguage(Wizard& wizard, Language language) { wizard.language_ = language; }
    static void setCaption(Wizard& wizard, Caption caption) { wizard.SetCaption(caption); }
    // The step lines as an earlier press left them.
    static void setStepLit(Wizard& wizard, const std::array<bool, 8>& lit)
    {
        wizard.view_.stepLit = lit;
    }
    static void setButtonEnabled(Wizard& wizard, bool enabled)
    {
        wizard.view_.buttonEnabled = enabled;
    }
    // The device's flashing takes 43 s; tests that wait for it on real timers shorten it.
    static void setFlashWait(Wizard& wizard, std::chrono::milliseconds wait)
    {
        wizard.flashWait_ = wait;
    }
    // The images' check as if the start had found this; set before the start, it is the one
    // the start uses.
    static void setImageCheck(Wizard& wizard, ImageCheck check) { wizard.images_ = check; }
    static void finishTransfer(Wizard& wizard, const TransferResult& result)
    {
        wizard.FinishTransfer(result);
    }
};
