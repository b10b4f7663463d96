// Lets tests set the state a scenario starts from, and reach the window's own steps.
#pragma once

#include "FlUpdate.h"
#include "Texts.h"
#include "Transfer.h"

#include <QLabel>

#include <chrono>

struct TForm1TestAccess {
    // Any byte: the window must cope with values outside the wizard's states too.
    static void setStep(TForm1& form, std::uint8_t step) { form.Step = WizardStep{step}; }
    static void setStep(TForm1& form, WizardStep step) { form.Step = step; }
    static void setLanguage(TForm1& form, std::uint8_t language) { form.Language = language; }
    static void applyLanguage(TForm1& form) { form.ApplyLanguage(); }
    // Puts a text where the window puts it, through the same code.
    static void setCaption(TForm1& form, QLabel* label, const QString& text)
    {
        form.SetCaption(label, text);
    }
    static void setGoCaption(TForm1& form, const char* Texts::Language::*text)
    {
        form.SetGoCaption(text);
    }
    // The device's flashing takes 43 s; tests that wait for it on real timers shorten it.
    static void setFlashWait(TForm1& form, std::chrono::milliseconds wait)
    {
        form.flashWait = wait;
    }
    static void finishTransfer(TForm1& form, const TransferResult& result)
    {
        form.FinishTransfer(result);
    }
};
