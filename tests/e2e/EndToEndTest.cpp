// The real updater against the simulated Virerora over the virtual cable: a complete update,
// the refusals, unreadable answers and a cable pulled or a device stalling during the transfer.
#include "SimulatorSession.h"

#include "Bytes.h"
#include "ExpectedTransfer.h"

#include "DispUnit.h"
#include "MainImage.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class EndToEnd : public SimulatorSession {};

// The cases whose bytes and timing depend on the cable, once over each kind of address: a Unix
// socket and a loopback TCP port.
class EndToEndOverCable : public SimulatorSession,
                          public ::testing::WithParamInterface<const char*> {
protected:
    EndToEndOverCable() { cableAddress = QString::fromLatin1(GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(Kinds, EndToEndOverCable, ::testing::Values("", "tcp:127.0.0.1:0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return *info.param == '\0' ? "unix" : "tcp";
                         });

TEST_P(EndToEndOverCable, aCompleteUpdateSendsExactlyTheExpectedStreamAndTheDeviceFlashes)
{
    startSimulator();
    TForm1TestAccess::setFlashWait(*form, std::chrono::milliseconds(700));
    upToIdentity();
    ASSERT_EQ(form->step(), WizardStep::LastWarning);
    EXPECT_EQ(ui.Lap2->text(), "4410");
    EXPECT_EQ(ui.Lap4->text(), "1.40");
    press();
    press(); // UPDATE
    ASSERT_EQ(form->step(), WizardStep::RemoveCable) << ui.Comment->text().toStdString();
    EXPECT_EQ(ui.SW4->text(), "71280 Bytes");

    runFor(500);
    const QString status = command("status");
    EXPECT_TRUE(status.contains("main-image=valid")) << status.toStdString();
    EXPECT_TRUE(status.contains("display-image=valid")) << status.toStdString();
    EXPECT_TRUE(status.contains("state=flashing")) << status.toStdString();

    // The identity exchange, then every write of the transfer, each starting at its offset.
    Bytes expected = Join({FrameBytes(0), FrameBytes(9)});
    std::vector<std::size_t> writeAt;
    for (const Bytes& write :
         ExpectedTransferWrites(std::span(MainImage).first(MainSendLength),
                                std::span(DisplayImage).first(DisplaySendLength))) {
        writeAt.push_back(expected.size());
        Append(expected, write);
    }
    const std::size_t mainAt = writeAt[2], displayAt = writeAt[6];
    ASSERT_EQ(receivedStream(), expected) << "the cable carried exactly the update";
    // Each image only after the device's 1.9 s erase that its command started.
    EXPECT_GE(arrivalOf(mainAt) - arrivalOf(mainAt - 1), 1.9);
    EXPECT_GE(arrivalOf(displayAt) - arrivalOf(displayAt - 1), 1.9);

    // The device's flashing, shortened here, ends on Timer2 firing for real.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.GoBtn->isEnabled(); }, 5000));
    EXPECT_EQ(ui.GoBtn->text(), "Next step");
    press();
    EXPECT_EQ(form->step(), WizardStep::SwitchOnAndRead);
    EXPECT_EQ(command("unplug"), "ok unplugged");
    tick();
    ASSERT_TRUE(ui.GoBtn->isEnabled());
    press();
    press(); // FINISH
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(unhandled.empty());
}

TEST_F(EndToEnd, aDeviceTheImagesDoNotFitIsRefusedAndGetsNothingMore)
{
    const struct {
        QStringList options;
        WizardStep step;
    } cases[] = {
        {{"--model", "5530"}, WizardStep::WrongModel},
        {{"--submodel", "2"}, WizardStep::WrongSubmodel},
        {{"--firmware", "102"}, WizardStep::FirmwareTooOld},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.step));
        restartSimulator(c.options);
        upToIdentity();
        EXPECT_EQ(form->step(), c.step);
        press();
        EXPECT_EQ(ui.GoBtn->text(), "FINISH");
        Bytes identity = FrameBytes(0);
        Append(identity, FrameBytes(9));
        EXPECT_EQ(receivedStream(), identity) << "nothing beyond the identity exchange";
    }
}

TEST_F(EndToEnd, anUnreadableAnswerCanBeRepeatedAfterReplugging)
{
    for (const char* fault : {"no-marker", "short-record"}) {
        SCOPED_TRACE(fault);
        restartSimulator({"--fault", fault});
        upToIdentity();
        ASSERT_EQ(unhandled.size(), 1u);
        EXPECT_EQ(unhandled[0], "Read beyond end of file");
        EXPECT_EQ(form->step(), WizardStep::ReadIdentity);
        EXPECT_FALSE(ui.GoBtn->isEnabled());

        EXPECT_EQ(command("fault none"), "ok fault none");
        command("unplug");
        tick();
        command("plug");
        tick();
        ASSERT_TRUE(ui.GoBtn->isEnabled());
        press();
        EXPECT_EQ(form->step(), WizardStep::LastWarning);
    }
}

TEST_P(EndToEndOverCable, aCablePulledDuringAnImageStopsTheTransferAndTellsTheUser)
{
    for (const char* fault : {"unplug-main", "unplug-display"}) {
        SCOPED_TRACE(fault);
        restartSimulator({"--fault", fault});
        upToIdentity();
        press();
        press(); // UPDATE
        EXPECT_EQ(form->step(), WizardStep::Finish);
        EXPECT_EQ(ui.GoBtn->text(), "FINISH");
        EXPECT_TRUE(ui.GoBtn->isEnabled());
        EXPECT_TRUE(ui.Comment->text().startsWith("The transfer failed after"));
        EXPECT_FALSE(ui.Timer2->isActive());
        EXPECT_FALSE(Contains(receivedStream(), FrameBytes(10)));
    }
}

TEST_P(EndToEndOverCable, aDeviceThatStallsMakesTheWriteShortAndGetsNothingAfterIt)
{
    startSimulator({"--fault", "stall"});
    upToIdentity();
    press();
    press(); // UPDATE: the write of the main image times out short
    EXPECT_EQ(form->step(), WizardStep::Finish);
    EXPECT_TRUE(ui.Comment->text().startsWith("The transfer failed after"));
    // The device reads on after its stall and takes what was still in flight.
    runFor(5000);
    const Bytes stream = receivedStream();
    EXPECT_FALSE(Contains(stream, FrameBytes(8))) << "no display image announced";
    EXPECT_FALSE(Contains(stream, FrameBytes(10))) << "no start frame";
    EXPECT_TRUE(command("status").contains("display-image=none"));
}

TEST_F(EndToEnd, theWindowSaysWhyTheSimulatedCableCannotBeOpened)
{
    startSimulator();
    tick();
    ASSERT_TRUE(form->connected());
    EXPECT_FALSE(ui.UsbHint->isVisible());

    // Another program takes the simulated device while the cable is out.
    EXPECT_EQ(command("unplug"), "ok unplugged");
    tick();
    ASSERT_FALSE(form->connected());
    EXPECT_EQ(command("plug"), "ok plugged");
    ftdi::SimulatorDriver other(CableAddress(socketPath.toStdString()));
    ftdi::Handle handle = nullptr;
    ASSERT_EQ(other.open(0, &handle), ftdi::Ok);
    tick();
    EXPECT_FALSE(form->connected());
    EXPECT_TRUE(ui.UsbHint->isVisible());
    EXPECT_TRUE(ui.UsbHint->text().contains("another program")) << ui.UsbHint->text().toStdString();

    // Once it lets go, the updater connects and the hint goes.
    other.close(handle);
    runFor(100);
    tick();
    EXPECT_TRUE(form->connected());
    EXPECT_FALSE(ui.UsbHint->isVisible());

    // The simulator stops, and its socket file stays behind with nobody listening.
    EXPECT_EQ(command("unplug"), "ok unplugged");
    tick();
    simulator.quit();
    const std::string stale = (scratch.location() / "stale.sock").string();
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        stale.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    D2XXUnit::UseDriver(std::make_shared<ftdi::SimulatorDriver>(CableAddress(stale)));
    tick();
    EXPECT_TRUE(ui.UsbHint->isVisible());
    EXPECT_TRUE(ui.UsbHint->text().contains("could not be opened"))
        << ui.UsbHint->text().toStdString();
}
