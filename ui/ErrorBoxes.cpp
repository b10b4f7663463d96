/*
 * Device errors travel through a closure handed to D2XXUnit that owns its presenter, while the
 * witness and the unhandled presenter stay in variables here, looked up at each error.
 */
#include "ErrorBoxes.h"

#include "Application.h"
#include "D2XXUnit.h"

#include <QApplication>
#include <QMessageBox>

namespace ErrorBoxes {
namespace {

Presenter unhandledPresenter;
DeviceErrorWitness deviceErrorWitness;

} // namespace

void ShowModal(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

// The witness is called only from the closure installed here, so it hears nothing before the first
// call.
void SetDevicePresenter(Presenter presenter)
{
    // The closure calls its presenter unchecked, and an empty std::function would throw.
    if (!presenter)
        presenter = ShowModal;
    D2XXUnit::SetErrorBoxPresenter([presenter = std::move(presenter)](const std::string& text) {
        const QString message = QString::fromStdString(text);
        if (deviceErrorWitness)
            deviceErrorWitness(message);
        presenter(QStringLiteral("Error"), message);
    });
}

void SetDeviceErrorWitness(DeviceErrorWitness witness)
{
    // Takes effect at the next failure without reinstalling the closure; an empty witness ends the
    // notices.
    deviceErrorWitness = std::move(witness);
}

void SetUnhandledPresenter(Presenter presenter)
{
    unhandledPresenter = std::move(presenter);
}

void ShowUnhandled(const QString& text)
{
    const QString caption = ApplicationTitle();
    try {
        if (unhandledPresenter)
            unhandledPresenter(caption, text);
        else
            ShowModal(caption, text);
    } catch (...) {
        // A box that cannot be shown must not take the program down with it.
    }
}

} // namespace ErrorBoxes
