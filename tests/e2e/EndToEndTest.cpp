// The real updater against the simulated Virerora over the virtual cable: a complete update,
// the refusals, unreadable answers and a cable pulled or a device stalling during the transfer.
#include "SimulatorSession.h"

#include "DispUnit.h"
#include "MainImage.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Frame(std::uint8_t code)
{
    return {0x78, 0x87, code, static_cast<std::uint8_t>(0xFF - code), 0, 0, 0, 0};
}

void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

void Append(Bytes& to, const auto& image, std::size_t length)
{
    to.insert(to.end(), image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
}

bool Contains(const Bytes& stream, const Bytes& part)
{
    return std::search(stream.begin(), stream.end(), part.begin(), part.end()) != stream.end();
}

} // namespace

class EndToEnd : public SimulatorSession {};

TEST_F(EndToEnd, aCompleteUpdateSendsExactlyTheExpectedStreamAndTheDeviceFlashes)
{
    startSimulator();
    TForm1TestAccess::setFlashWait(*form, std::chrono::milliseconds(700));
    upToIdentity();
    ASSERT_EQ(form->step(), 5);
    EXPECT_EQ(form->Lap2->text(), "4410");
    EXPECT_EQ(form->Lap4->text(), "1.40");
    press();
    press(); // UPDATE
    ASSERT_EQ(form->step(), 7) << form->Comment->text().toStdString();
    EXPECT_EQ(form->SW4->text(), "71280 Bytes");

    runFor(500);
    const QString status = command("status");
    EXPECT_TRUE(status.contains("main-image=valid")) << status.toStdString();
    EXPECT_TRUE(status.contains("display-image=valid")) << status.toStdString();
    EXPECT_TRUE(status.contains("state=flashing")) << status.toStdString();

    Bytes expected;
    Append(expected, Frame(0));
    Append(expected, Frame(9));
    Append(expected, Frame(0));
    Append(expected, Frame(7));
    const std::size_t mainAt = expected.size();
    Append(expected, MainImage, MainSendLength);
    Append(expected, Frame(0));
    Append(expected, Frame(8));
    const std::size_t displayAt = expected.size();
    Append(expected, DisplayImage, DisplaySendLength);
    Append(expected, Frame(0));
    Append(expected, Frame(10));
    ASSERT_EQ(receivedStream(), expected) << "the cable carried exactly the update";
    // Each image only after the device's 1.9 s erase that its command started.
    EXPECT_GE(arrivalOf(mainAt) - arrivalOf(mainAt - 1), 1.9);
    EXPECT_GE(arrivalOf(displayAt) - arrivalOf(displayAt - 1), 1.9);

    // The device's flashing, shortened here, ends on Timer2 firing for real.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->GoBtn->isEnabled(); }, 5000));
    EXPECT_EQ(form->GoBtn->text(), "Next step");
    press();
    EXPECT_EQ(form->step(), 8);
    EXPECT_EQ(command("unplug"), "ok unplugged");
    tick();
    ASSERT_TRUE(form->GoBtn->isEnabled());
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
        int step;
    } cases[] = {
        {{"--model", "5530"}, 12},
        {{"--submodel", "2"}, 11},
        {{"--firmware", "102"}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TearDown();
        unhandled.clear();
        startSimulator(c.options);
        upToIdentity();
        EXPECT_EQ(form->step(), c.step);
        press();
        EXPECT_EQ(form->GoBtn->text(), "FINISH");
        Bytes identity = Frame(0);
        Append(identity, Frame(9));
        EXPECT_EQ(receivedStream(), identity) << "nothing beyond the identity exchange";
    }
}

TEST_F(EndToEnd, anUnreadableAnswerCanBeRepeatedAfterReplugging)
{
    for (const char* fault : {"no-marker", "short-record"}) {
        SCOPED_TRACE(fault);
        TearDown();
        unhandled.clear();
        startSimulator({"--fault", fault});
        upToIdentity();
        ASSERT_EQ(unhandled.size(), 1u);
        EXPECT_EQ(unhandled[0], "Read beyond end of file");
        EXPECT_EQ(form->step(), 4);
        EXPECT_FALSE(form->GoBtn->isEnabled());

        EXPECT_EQ(command("fault none"), "ok fault none");
        command("unplug");
        tick();
        command("plug");
        tick();
        ASSERT_TRUE(form->GoBtn->isEnabled());
        press();
        EXPECT_EQ(form->step(), 5);
    }
}

TEST_F(EndToEnd, aCablePulledDuringAnImageStopsTheTransferAndTellsTheUser)
{
    for (const char* fault : {"unplug-main", "unplug-display"}) {
        SCOPED_TRACE(fault);
        TearDown();
        unhandled.clear();
        startSimulator({"--fault", fault});
        upToIdentity();
        press();
        press(); // UPDATE
        EXPECT_EQ(form->step(), 9);
        EXPECT_EQ(form->GoBtn->text(), "FINISH");
        EXPECT_TRUE(form->GoBtn->isEnabled());
        EXPECT_TRUE(form->Comment->text().startsWith("The transfer failed after"));
        EXPECT_FALSE(form->Timer2->isActive());
        EXPECT_FALSE(Contains(receivedStream(), Frame(10)));
    }
}

TEST_F(EndToEnd, aDeviceThatStallsMakesTheWriteShortAndGetsNothingAfterIt)
{
    startSimulator({"--fault", "stall"});
    upToIdentity();
    press();
    press(); // UPDATE: the write of the main image times out short
    EXPECT_EQ(form->step(), 9);
    EXPECT_TRUE(form->Comment->text().startsWith("The transfer failed after"));
    // The device reads on after its stall and takes what was still in flight.
    runFor(5000);
    const Bytes stream = receivedStream();
    EXPECT_FALSE(Contains(stream, Frame(8))) << "no display image announced";
    EXPECT_FALSE(Contains(stream, Frame(10))) << "no start frame";
    EXPECT_TRUE(command("status").contains("display-image=none"));
}
