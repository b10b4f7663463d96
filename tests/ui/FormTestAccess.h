// Lets tests reach the window's widgets and set the state a scenario starts from.
#pragma once

#include "FlUpdate.h"
#include "WizardTestAccess.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <chrono>

// Every widget of the window: the designed ones and those beside them.
struct FormWidgets : Ui_TForm1 {
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QProgressBar* TransferProgress = nullptr;
    QTimer* FlashCountdown = nullptr;
    QLabel* UsbHint = nullptr;
};

struct TForm1TestAccess {
    static FormWidgets widgets(TForm1& form)
    {
        FormWidgets widgets;
        static_cast<Ui_TForm1&>(widgets) = static_cast<Ui_TForm1&>(form);
        widgets.Timer1 = form.Timer1;
        widgets.Timer2 = form.Timer2;
        widgets.TransferProgress = form.TransferProgress;
        widgets.FlashCountdown = form.FlashCountdown;
        widgets.UsbHint = form.UsbHint;
        return widgets;
    }
    static Wizard& wizard(TForm1& form) { return form.wizard_; }

    static void setStep(TForm1& form, std::uint8_t step)
    {
        WizardTestAccess::setStep(form.wizard_, step);
    }
    static void setStep(TForm1& form, WizardStep step)
    {
        WizardTestAccess::setStep(form.wizard_, step);
    }
    static void setLanguage(TForm1& form, std::uint8_t language)
    {
        WizardTestAccess::setLanguage(form.wizard_, Language{language});
    }
    static void setLanguage(TForm1& form, Language language)
    {
        WizardTestAccess::setLanguage(form.wizard_, language);
    }
    // The language buttons' work, for the language set, without a translator.
    static void applyLanguage(TForm1& form)
    {
        form.wizard_.ChooseLanguage(form.wizard_.CurrentLanguage());
        form.ShowWizard();
    }
    // Puts a text where the window puts it, through the same code.
    static void setCaption(TForm1& form, QLabel* label, const QString& text)
    {
        form.SetCaption(label, text);
    }
    static void setGoCaption(TForm1& form, Caption caption)
    {
        WizardTestAccess::setCaption(form.wizard_, caption);
        form.ShowWizard();
    }
    // As if the wizard had left the Start/Next button on or off.
    static void setButtonEnabled(TForm1& form, bool enabled)
    {
        WizardTestAccess::setButtonEnabled(form.wizard_, enabled);
        form.ShowWizard();
    }
    // Before the window is shown: the images' check its start sequence finds.
    static void setImageCheck(TForm1& form, ImageCheck check)
    {
        WizardTestAccess::setImageCheck(form.wizard_, check);
    }
    static void setFlashWait(TForm1& form, std::chrono::milliseconds wait)
    {
        WizardTestAccess::setFlashWait(form.wizard_, wait);
    }
    static void finishTransfer(TForm1& form, const TransferResult& result)
    {
        WizardTestAccess::finishTransfer(form.wizard_, result);
        form.ShowWizard();
    }
};
