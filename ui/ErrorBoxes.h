// The two kinds of error box: the USB layer's ("Error", the failed call and its status) and the
// one for an error that a handler did not handle (captioned with the application title). Both
// go through presenters that tests replace, so no test ever waits on a modal box.
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace ErrorBoxes {

// Shows one modal box and returns when the user has closed it.
using Presenter = std::function<void(const QString& caption, const QString& text)>;

// The standard modal box of the error kind with one OK button.
void ShowModal(const QString& caption, const QString& text);

// Routes the USB layer's failures to this presenter (default: ShowModal with "Error").
void SetDevicePresenter(Presenter presenter);
// Told of each USB-layer failure before its box is shown, for the run's record.
using DeviceErrorWitness = std::function<void(const QString& text)>;
void SetDeviceErrorWitness(DeviceErrorWitness witness);
// Where an unhandled error ends up (default: ShowModal with the application title).
void SetUnhandledPresenter(Presenter presenter);

void ShowUnhandled(const QString& text);

// Runs an event handler and shows what it throws, so the program carries on. Exceptions must
// not unwind through Qt's event dispatch.
template <class Handler> void Guard(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowUnhandled(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowUnhandled(QStringLiteral("Unknown error"));
    }
}

} // namespace ErrorBoxes
