// The wizard's states: the value of Step names the state that the next press of the
// Start/Next button runs. The numbers are the design's; 9 closes the window, 10 to 12 show why
// a device was refused. Any other value makes a press do nothing.
#pragma once

#include <cstdint>

enum class WizardStep : std::uint8_t {
    SwitchOnInServiceMode = 1,
    ConnectCable = 2,
    SelectPcSetup = 3,
    ReadIdentity = 4,
    LastWarning = 5,
    Transfer = 6, // UPDATE pressed: Wizard::RunTransfer sends the images (SendFirmware)
    RemoveCable = 7,
    SwitchOnAndRead = 8,
    Finish = 9,
    FirmwareTooOld = 10, // the device's flash-update program is older than the image requires
    WrongSubmodel = 11,
    WrongModel = 12,
};
