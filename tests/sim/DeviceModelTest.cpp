// The simulated device driven directly, with time passed in: its identity answer, each fault,
// the erase that swallows early bytes, the checks on received images, and flashing.
#include "DeviceModel.h"
#include "Bytes.h"
#include "CaseName.h"

#include "ImageBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace sim;
using test_support::PrintTo;
// Puts the lead-in, frame code 0, in front of the command frame. A frame is 8 bytes, so the result
// is 16; a test that wants a command without its lead-in calls FrameBytes directly.
Bytes Command(std::uint8_t code)
{
    return Join({FrameBytes(0), FrameBytes(code)});
}

// Images as the updater carries them, cut to what it sends.
Bytes Image(ImageKind kind, std::uint16_t version)
{
    // The kind selects the template, and the template also carries the length to keep: 47522 bytes
    // for the main image, 23762 for the display image.
    ImageBuilder builder =
        kind == ImageKind::Main ? ImageBuilder::MainRelease() : ImageBuilder::DisplayRelease();
    // Must be set before Build, because the device later reads the version back out of the built
    // bytes.
    builder.imageVersion = version;
    Bytes bytes = builder.Build();
    // The device judges an image as soon as the expected length has arrived. Bytes left beyond
    // sendLength would be read as commands instead.
    bytes.resize(builder.sendLength);
    return bytes;
}

// Stands in for the world around the device and merely records what it asks for. Pulling the cable
// here stops nothing by itself, so feed has to look at the count and stop sending.
struct RecordingHost : DeviceHost {
    std::vector<Bytes> sent;
    std::vector<std::string> notes;
    int pulls = 0;
    std::vector<double> holds;

    void transmit(std::span<const std::uint8_t> bytes) override
    {
        // One entry per call, copied out of the span, so the size of `sent` counts writes and the
        // bytes can be compared after the call has returned.
        sent.emplace_back(bytes.begin(), bytes.end());
    }
    void note(std::string_view text) override { notes.emplace_back(text); }
    void pullCable() override { ++pulls; }
    void holdReading(double seconds) override { holds.push_back(seconds); }

    // Matches a fragment anywhere in a note, so tests do not depend on the full wording.
    [[nodiscard]] bool noted(std::string_view fragment) const
    {
        return std::any_of(notes.begin(), notes.end(), [fragment](const std::string& note) {
            return note.find(fragment) != std::string::npos;
        });
    }
};

// Holds one device and its recording host, and moves time by hand: the helpers take the time in
// seconds and pass it on, so nothing sleeps. Calls within a test should use times that do not go
// backwards.
class SimDevice : public ::testing::Test {
protected:
    // Hands the bytes to the device in pieces that all carry the same time. With the default chunk
    // a main image of 47522 bytes arrives as 11 pieces of 4096 and one of 2466. Empty input makes
    // no receive call, and chunk must not be 0 or the loop would not advance.
    void feed(const Bytes& bytes, double at, std::size_t chunk = 4096)
    {
        // Once the cable is out nothing reaches the device.
        if (host.pulls > 0)
            return;
        for (std::size_t i = 0; i < bytes.size(); i += chunk) {
            // The last piece may be shorter than chunk; without the minimum, subspan would reach
            // past the end of the bytes.
            const std::size_t n = std::min(chunk, bytes.size() - i);
            device.receive(std::span(bytes).subspan(i, n), at);
            // The pull can happen inside receive, so it is checked after each piece as well; the
            // remaining pieces are then dropped as they would be on a real cable.
            if (host.pulls > 0)
                return;
        }
    }

    // Service mode, SETUP until PC SETUP, FUNC: how the updater's instructions leave it.
    void toUpdating(double at = 0)
    {
        // Start from a device that is off or has finished flashing. In UPDATING this same key
        // switches the device off, and the steps below would no longer fit.
        device.pressMode(at);
        while (device.state() == DeviceState::Menu)
            device.pressSetup(at);
        device.pressFunc(at);
        // A fatal assertion leaves only this helper, not the test that called it. The test goes
        // on, so later failures there may just follow from this one.
        ASSERT_EQ(device.state(), DeviceState::Updating);
    }

    // Announces the image, waits out the erase and sends it; returns when the next step may go.
    double sendImage(ImageKind kind, const Bytes& image, double at)
    {
        // The announcement starts the erase, so the image has to be held back until the erase time
        // has passed.
        feed(Command(kind == ImageKind::Main ? 7 : 8), at);
        // The small extra puts the image clearly behind the erase deadline, so no byte counts as
        // lost. With the second added on return, the next step starts eraseSeconds + 1.0872 after
        // the announcement.
        at += device.timing().eraseSeconds + 0.0872;
        feed(image, at);
        return at + 1;
    }

    // Returns the first write the identify command causes, or empty bytes if the device stayed
    // quiet.
    Bytes identify(double at)
    {
        // Earlier answers are dropped first, otherwise front() would return an old one. Tests that
        // count writes across several commands must not rely on `sent` after calling this.
        host.sent.clear();
        feed(Command(9), at);
        return host.sent.empty() ? Bytes{} : host.sent.front();
    }

    // Declared before the device, which is built with a reference to it. Members are constructed
    // in this order and destroyed in reverse, so the host outlives the device.
    RecordingHost host;
    DeviceModel device{host};
};

// --- Identity ----------------------------------------------------------------------------

struct AnswerCase {
    const char* name;
    Fault fault;
    DeviceSettings settings;
    // The exact bytes of the single write; empty means the device must not answer at all.
    Bytes expected;
};

class IdentityAnswer : public SimDevice, public ::testing::WithParamInterface<AnswerCase> {};

// Settings and fault are in place before the device is brought to UPDATING, then one identify is
// sent. Lead-in and command arrive in one piece, and the answer must come as one write, not one
// per frame.
TEST_P(IdentityAnswer, goesOutAsOneWriteForLeadInAndIdentify)
{
    const AnswerCase& c = GetParam();
    device.setSettings(c.settings);
    device.setFault(c.fault);
    toUpdating();
    feed(Command(9), 1);
    // Handled apart, because the check for exactly one write below would fail for a device that is
    // meant to stay silent.
    if (c.expected.empty()) {
        EXPECT_TRUE(host.sent.empty());
        return;
    }
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent.front(), c.expected);
}

// 4410 = 0x113a, 1234 = 0x04d2, 140 = 0x008c, 200 = 0x00c8, 103 = 0x67.
const Bytes DefaultAnswer = {0x06, 0x56, 0x52, 0xCC, 0x11, 0x3A, 0x04, 0xD2, 0x00, 0x00,
                             0x00, 0x00, 0x8C, 0x00, 0xC8, 0x01, 0x67, 0x00, 0x00, 0x00};

// Works on its own copy, so DefaultAnswer stays whole. Index 3 removes the 0xCC marker and index
// 19 the last record byte; either way 19 of the 20 bytes remain.
Bytes WithoutIndex(Bytes bytes, std::size_t index)
{
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(index));
    return bytes;
}

// The second case gives the third setting as 0x0203, which must appear as 0x02, 0x03 at answer
// bytes 11 and 12. Swapped byte order would show at once, while the default 140 = 0x008c has a
// zero high byte.
INSTANTIATE_TEST_SUITE_P(
    Sim, IdentityAnswer,
    ::testing::Values(
        AnswerCase{"defaults", Fault::None, {}, DefaultAnswer},
        // 5530 = 0x159a; 26505 = 0x6789, the "Corrupt!" display version.
        AnswerCase{"otherSettingsBigEndian",
                   Fault::None,
                   {5530, 65535, 0x0203, 26505, 2, 255},
                   {0x06, 0x56, 0x52, 0xCC, 0x15, 0x9A, 0xFF, 0xFF, 0x00, 0x00,
                    0x00, 0x02, 0x03, 0x67, 0x89, 0x02, 0xFF, 0x00, 0x00, 0x00}},
        AnswerCase{"faultsAboutImagesAnswerNormally", Fault::Stall, {}, DefaultAnswer},
        AnswerCase{"silent", Fault::Silent, {}, {}},
        AnswerCase{"noMarker", Fault::NoMarker, {}, WithoutIndex(DefaultAnswer, 3)},
        AnswerCase{"shortRecord", Fault::ShortRecord, {}, WithoutIndex(DefaultAnswer, 19)}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST_F(SimDevice, noMarkerAnswerHoldsNo0xCCEvenWhenAFieldDoes)
{
    // These settings would put four 0xCC bytes into the record itself: one from 0x12CC, two from
    // 0xCCCC and one from the fifth field. Leaving out just the marker would therefore not be
    // enough.
    device.setSettings({0x12CC, 0xCCCC, 140, 200, 0xCC, 103});
    device.setFault(Fault::NoMarker);
    toUpdating();
    const Bytes answer = identify(1);
    // The length is prefix plus record without a marker, 3 + 16 = 19. It shows that 0xCC bytes
    // within the record are replaced rather than removed, which would shift the fields behind
    // them.
    ASSERT_EQ(answer.size(), AnswerPrefix.size() + RecordLength);
    EXPECT_EQ(std::count(answer.begin(), answer.end(), RecordMarker), 0);
}

TEST_F(SimDevice, garbageAnswerHasNoMarkerAndChangesEachTime)
{
    device.setFault(Fault::Garbage);
    // A fixed seed gives the same answers on each run, so the comparison of the first two cannot
    // fail now and then by chance.
    device.seedRandom(7);
    toUpdating();
    std::vector<Bytes> answers;
    // Many answers are drawn because a random byte equals the marker just once in 256 on average;
    // a single answer could easily miss a marker that slipped through.
    for (int i = 0; i < 50; ++i) {
        answers.push_back(identify(1 + i));
        ASSERT_EQ(answers.back().size(), GarbageLength);
        ASSERT_EQ(std::count(answers.back().begin(), answers.back().end(), RecordMarker), 0);
    }
    EXPECT_NE(answers[0], answers[1]);
}

TEST_F(SimDevice, keysLeadFromOffToUpdatingAsTheInstructionsSay)
{
    EXPECT_EQ(device.display(0), "OFF");
    // FUNC has no effect while the device is off; MODE has to come first.
    device.pressFunc(0);
    EXPECT_EQ(device.display(0), "OFF");
    device.pressMode(0);
    // Begins with the text shown right after MODE, then gains one entry for each SETUP press. The
    // loop ends when the device leaves the menu, so its last entry is the text the user stops at.
    std::vector<std::string> shown{device.display(0)};
    while (device.state() == DeviceState::Menu) {
        device.pressSetup(0);
        shown.push_back(device.display(0));
    }
    EXPECT_EQ(shown.back(), "PC SETUP");
    // More than one entry proves that the device really started in the menu and needed at least
    // one SETUP press.
    EXPECT_GT(shown.size(), 1u);
    device.pressFunc(0);
    EXPECT_EQ(device.display(0), "UPDATING");
    device.pressMode(0);
    EXPECT_EQ(device.display(0), "OFF");
}

// An identify that arrives in PC SETUP is remembered instead of dropped. FUNC both enters UPDATING
// and releases the answer, so the host need not send the command again.
TEST_F(SimDevice, identifyInPcSetupWaitsForFunc)
{
    device.pressMode(0);
    while (device.state() == DeviceState::Menu)
        device.pressSetup(0);
    feed(Command(9), 1);
    EXPECT_TRUE(host.sent.empty());
    // Tells a remembered command from an ignored one; both look the same on the cable so far.
    EXPECT_TRUE(device.identifyPending());
    device.pressFunc(2);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent.front(), DefaultAnswer);
    // Answered once; a second FUNC does not repeat it.
    device.pressFunc(3);
    EXPECT_EQ(host.sent.size(), 1u);
}

// Two different reasons for silence. While off, even a correct lead-in and command get no answer;
// in UPDATING, a bare command frame is refused and noted.
TEST_F(SimDevice, identifyIsIgnoredWhileOffOrWithoutLeadIn)
{
    feed(Command(9), 0);
    EXPECT_TRUE(host.sent.empty());
    toUpdating(1);
    feed(FrameBytes(9), 2);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.noted("CmdIdentify without lead-in"));
}

TEST_F(SimDevice, autoAnswersAtOnceFromAnyIdleState)
{
    // The device starts off and no key is pressed here. With auto set, the command itself has to
    // bring it to UPDATING and be answered within the same call.
    device.setAutoFunc(true);
    EXPECT_EQ(identify(0), DefaultAnswer);
    EXPECT_EQ(device.state(), DeviceState::Updating);
}

// --- Images ------------------------------------------------------------------------------

// One image byte overwritten before the image goes out.
struct Corruption {
    // Counted from the start of the cut image: 0 to 15 is the preamble, 16 the first payload byte.
    std::size_t at;
    // Has to differ from the byte the builder put there, or the case tests an intact image.
    std::uint8_t value;
};

struct ImageCase {
    const char* name;
    ImageKind kind;
    // Sent between announcement and image. The device counts such bytes as lost and keeps them out
    // of the image.
    std::size_t bytesDuringErase;
    std::optional<Corruption> corrupt;
    ReceivedImage::Status status;
    // Compared as a whole, so a changed wording in the device fails here too. Empty for a valid
    // image.
    std::string problem;
};

class ImageCheck : public SimDevice, public ::testing::WithParamInterface<ImageCase> {};

// Announces at 10, optionally sends early bytes at 11, while the erase still runs, and sends the
// image at 12, after it has ended. The verdict must be there once the last image byte is in,
// without a further command.
TEST_P(ImageCheck, judgesTheImageOnceItsLengthIsIn)
{
    const ImageCase& c = GetParam();
    toUpdating();
    Bytes image = Image(c.kind, 151);
    if (c.corrupt)
        image[c.corrupt->at] = c.corrupt->value;
    feed(Command(c.kind == ImageKind::Main ? 7 : 8), 10);
    if (c.bytesDuringErase > 0)
        feed(Bytes(c.bytesDuringErase, 0xAA), 11);
    // Early bytes must neither end the erase nor count as the start of the image.
    EXPECT_EQ(device.image(c.kind).status, ReceivedImage::Status::Erasing);
    feed(image, 12);

    const ReceivedImage& got = device.image(c.kind);
    EXPECT_EQ(got.status, c.status);
    // The full length is expected in the cases with lost bytes as well: 100 bytes sent during the
    // erase are counted separately, and the 47522 that follow still fill the image.
    EXPECT_EQ(got.bytes.size(), c.kind == ImageKind::Main ? 47522u : 23762u);
    EXPECT_EQ(got.problem, c.problem);
    // An invalid image does not put the device into its error state. It waits for commands again,
    // and the refusal comes with the start command.
    EXPECT_EQ(device.state(), DeviceState::Updating);
}

// The corrupted places are the edges of the preamble: byte 0 is the first 0xaa, byte 8 the first
// 0x55 and byte 15 the 0xcc that ends it. Byte 16 is changed too, to show that the check stops
// there.
INSTANTIATE_TEST_SUITE_P(
    Sim, ImageCheck,
    ::testing::Values(
        ImageCase{"mainExactLength", ImageKind::Main, 0, {}, ReceivedImage::Status::Valid, ""},
        ImageCase{
            "displayExactLength", ImageKind::Display, 0, {}, ReceivedImage::Status::Valid, ""},
        ImageCase{"mainBytesDuringErase",
                  ImageKind::Main,
                  100,
                  {},
                  ReceivedImage::Status::Invalid,
                  "100 bytes lost during the erase"},
        ImageCase{"displayBytesDuringErase",
                  ImageKind::Display,
                  1,
                  {},
                  ReceivedImage::Status::Invalid,
                  "1 bytes lost during the erase"},
        ImageCase{"firstPreambleByte", ImageKind::Main, 0, Corruption{0, 0x00},
                  ReceivedImage::Status::Invalid, "preamble byte 0 is 0x00, expected 0xaa"},
        ImageCase{"firstSyncByte", ImageKind::Display, 0, Corruption{8, 0xAA},
                  ReceivedImage::Status::Invalid, "preamble byte 8 is 0xaa, expected 0x55"},
        ImageCase{"preambleMarker", ImageKind::Main, 0, Corruption{15, 0xCD},
                  ReceivedImage::Status::Invalid, "preamble byte 15 is 0xcd, expected 0xcc"},
        // Payload bytes are the device's business; only the preamble is checked.
        ImageCase{"payloadIsNotChecked", ImageKind::Main, 0, Corruption{16, 0x00},
                  ReceivedImage::Status::Valid, ""}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

TEST_F(SimDevice, eraseEndsAtItsDeadlineNotAtTheNextByte)
{
    toUpdating();
    feed(Command(7), 10);
    // The deadline is a point in time, not a duration: announced at 10, the erase ends at 10 +
    // eraseSeconds.
    ASSERT_EQ(device.nextDeadline(), 10 + device.timing().eraseSeconds);
    const Bytes image = Image(ImageKind::Main, 151);
    // Just before the end the byte is lost; at the end the rest is taken.
    feed(Bytes(image.begin(), image.begin() + 1), 11.899);
    // Uses the same sum as the deadline, so the comparison is exact and tests the boundary itself.
    // No advance call comes in between: receive has to end the erase from the time it is given.
    feed(Bytes(image.begin() + 1, image.end()), 10 + device.timing().eraseSeconds);
    EXPECT_EQ(device.image(ImageKind::Main).lostDuringErase, 1u);
    EXPECT_EQ(device.image(ImageKind::Main).bytes.size(), image.size() - 1);
    // One byte is missing, so the image is still open. The lost byte must not count towards the
    // length.
    EXPECT_EQ(device.state(), DeviceState::ReceivingMain);
}

// The chunk holds 16 command bytes and 40 more. The erase begins right behind the frame, in the
// middle of one receive call, so the rest of that call already belongs to it.
TEST_F(SimDevice, bytesBehindTheAnnouncingFrameInOneChunkAreLost)
{
    toUpdating();
    Bytes chunk = Command(7);
    chunk.insert(chunk.end(), 40, 0xAA);
    feed(chunk, 10);
    EXPECT_EQ(device.image(ImageKind::Main).lostDuringErase, 40u);
}

TEST_F(SimDevice, bytesBehindACompleteImageAreCommandsAgain)
{
    toUpdating();
    feed(Command(7), 10);
    Bytes chunk = Image(ImageKind::Main, 151);
    const Bytes next = Command(8);
    chunk.insert(chunk.end(), next.begin(), next.end());
    // Passing the whole size as chunk makes this a single receive call, which has to finish the
    // image, judge it, go back to commands and take the next announcement.
    feed(chunk, 12, chunk.size());
    EXPECT_TRUE(device.image(ImageKind::Main).valid());
    // The state shows that both the lead-in and the command behind the image were read complete,
    // with no byte swallowed by the image.
    EXPECT_EQ(device.state(), DeviceState::ErasingDisplay);
}

TEST_F(SimDevice, validImagesFlashAndTheNextIdentityReportsTheirVersions)
{
    toUpdating();
    // Versions with two non-zero bytes show whether the little-endian header is read right.
    double at = sendImage(ImageKind::Main, Image(ImageKind::Main, 0x0203), 10);
    at = sendImage(ImageKind::Display, Image(ImageKind::Display, 0x0405), at);
    feed(Command(10), at);

    // Fatal, because the display texts and deadlines below mean nothing unless flashing has
    // started.
    ASSERT_EQ(device.state(), DeviceState::Flashing);
    EXPECT_EQ(device.display(at), "FLASHING 43 s");
    // 43 - 12.2 leaves 30.8 seconds, shown as 31.
    EXPECT_EQ(device.display(at + 12.2), "FLASHING 31 s");
    ASSERT_EQ(device.nextDeadline(), at + 43);
    // Checks both sides of the deadline: 0.1 s before it the device still flashes, exactly on it
    // flashing is done.
    device.advance(at + 42.9);
    EXPECT_EQ(device.state(), DeviceState::Flashing);
    device.advance(at + 43);
    EXPECT_EQ(device.state(), DeviceState::Flashed);
    // The versions come from the image headers, stored low byte first: 0x0203 read in the wrong
    // order would be 0x0302.
    EXPECT_EQ(device.settings().mainVersion, 0x0203);
    EXPECT_EQ(device.settings().displayVersion, 0x0405);

    // A flashed device goes through the same keys again; the new versions must survive that and
    // show in the next answer.
    toUpdating(at + 60);
    const Bytes answer = identify(at + 61);
    ASSERT_EQ(answer.size(), 20u);
    // Record bytes 7-10 sit behind the 3-byte prefix and the marker.
    EXPECT_EQ(Bytes(answer.begin() + 11, answer.begin() + 15), (Bytes{0x02, 0x03, 0x04, 0x05}));
}

// Declared early to break a circle: the case struct names the fixture in its function type, and
// the fixture needs the complete case struct as its parameter.
class StartRefused;

struct RefusedStart {
    const char* name;
    // Brings the device into the state under test, starting at the given time. It must be done
    // before time 100, when the start command follows.
    std::function<void(StartRefused&, double)> prepare;
};

// The case functions are lambdas outside the class, so the protected helpers are made public here,
// and the protected device is reached through model().
class StartRefused : public SimDevice, public ::testing::WithParamInterface<RefusedStart> {
public:
    using SimDevice::feed;
    using SimDevice::sendImage;
    DeviceModel& model() { return device; }
};

TEST_P(StartRefused, showsErrorAndFlashesNothing)
{
    toUpdating();
    GetParam().prepare(*this, 10);
    // Sent long after the preparation, so no erase is still running and the refusal comes from the
    // state of the images alone.
    feed(Command(10), 100);
    EXPECT_EQ(device.state(), DeviceState::Error);
    EXPECT_EQ(device.display(100), "ERROR");
    // No deadline means no flash is scheduled that could still complete later.
    EXPECT_EQ(device.nextDeadline(), std::nullopt);
    // The defaults are unchanged, so no version was taken over, not even that of a valid main
    // image beside a bad display image.
    EXPECT_EQ(device.settings(), DeviceSettings{});
    EXPECT_TRUE(host.noted("not flashing"));
}

INSTANTIATE_TEST_SUITE_P(
    Sim, StartRefused,
    ::testing::Values(
        RefusedStart{"noImages",
                     [](StartRefused&, double) {
                     }},
        RefusedStart{"mainOnly",
                     [](StartRefused& t, double at) {
                         (void)t.sendImage(ImageKind::Main, Image(ImageKind::Main, 151), at);
                     }},
        RefusedStart{"displayLostBytesInTheErase",
                     [](StartRefused& t, double at) {
                         at = t.sendImage(ImageKind::Main, Image(ImageKind::Main, 151), at);
                         t.feed(Command(8), at);
                         // Half a second into the erase, so these 8 bytes are lost. The complete
                         // image that follows cannot make up for them.
                         t.feed(Bytes(8, 0), at + 0.5);
                         t.feed(Image(ImageKind::Display, 213), at + 2);
                     }},
        RefusedStart{"displayCutByTheLink",
                     [](StartRefused& t, double at) {
                         at = t.sendImage(ImageKind::Main, Image(ImageKind::Main, 151), at);
                         const Bytes display = Image(ImageKind::Display, 213);
                         t.feed(Command(8), at);
                         // 5000 of 23762 bytes, sent after the erase, so the image is begun but
                         // not finished.
                         t.feed(Bytes(display.begin(), display.begin() + 5000), at + 2);
                         // Called on the device directly, so the host counts no pull and feed
                         // still delivers the start command afterwards.
                         t.model().connectionLost(at + 3, "closed by the peer");
                         // Confirms the starting point: the refusal that follows is caused by the
                         // cut image and not by one that was never announced.
                         EXPECT_EQ(t.model().image(ImageKind::Display).status,
                                   ReceivedImage::Status::Incomplete);
                     }}),
    [](const ::testing::TestParamInfo<RefusedStart>& info) { return info.param.name; });

// --- Faults during the transfer --------------------------------------------------------------

struct TransferFault {
    const char* name;
    Fault fault;
    // The image sent last and then examined. For the display image an intact main image goes
    // first; for the main image nothing goes before it.
    ImageKind cutImage;
    int pulls;
    // The seconds of each hold the device asks for, in order; empty if it must not ask for one.
    std::vector<double> holds;
    ReceivedImage::Status status;
    std::size_t bytesIn;
};

class TransferFaults : public SimDevice, public ::testing::WithParamInterface<TransferFault> {};

TEST_P(TransferFaults, strikeHalfwayThroughTheImage)
{
    const TransferFault& c = GetParam();
    // Set before the transfer, as the fault has to strike on its own while the image comes in.
    device.setFault(c.fault);
    toUpdating();
    double at = 10;
    if (c.cutImage == ImageKind::Display)
        at = sendImage(ImageKind::Main, Image(ImageKind::Main, 151), at);
    (void)sendImage(c.cutImage, Image(c.cutImage, 151), at);

    EXPECT_EQ(host.pulls, c.pulls);
    EXPECT_EQ(host.holds, c.holds);
    const ReceivedImage& image = device.image(c.cutImage);
    EXPECT_EQ(image.status, c.status);
    EXPECT_EQ(image.bytes.size(), c.bytesIn);
    // The same for cut and complete images: either way the device is back to waiting for commands,
    // and just the image status tells the difference.
    EXPECT_EQ(device.state(), DeviceState::Updating);
}

// Half of 47522 is 23761, which lies inside the sixth 4096-byte piece, and half of 23762 is 11881,
// inside the third. The device therefore has to stop within a piece and drop its remainder, not
// round to the end of it.
INSTANTIATE_TEST_SUITE_P(
    Sim, TransferFaults,
    ::testing::Values(
        TransferFault{"unplugMain",
                      Fault::UnplugMain,
                      ImageKind::Main,
                      1,
                      {},
                      ReceivedImage::Status::Incomplete,
                      47522 / 2},
        TransferFault{"unplugDisplay",
                      Fault::UnplugDisplay,
                      ImageKind::Display,
                      1,
                      {},
                      ReceivedImage::Status::Incomplete,
                      23762 / 2},
        // The stall only delays reading; what arrives afterwards still completes the image.
        TransferFault{
            "stall", Fault::Stall, ImageKind::Main, 0, {8.0}, ReceivedImage::Status::Valid, 47522},
        TransferFault{"unplugDisplaySparesTheMain",
                      Fault::UnplugDisplay,
                      ImageKind::Main,
                      0,
                      {},
                      ReceivedImage::Status::Valid,
                      47522}),
    [](const ::testing::TestParamInfo<TransferFault>& info) { return info.param.name; });

// --- The cable pulled after a number of bytes read ------------------------------------------

// Where the whole update leaves the device when the cable comes out after `pullAfter` bytes,
// armed before the identity exchange. The stream: identify 0-15, main announcement 16-31, main
// image 32-47553, display announcement 47554-47569, display image 47570-71331, start 71332-71347.
struct PullCase {
    const char* name;
    // A count, not an offset: with 16 the whole identify is still read, with 12 it is cut.
    std::size_t pullAfter;
    std::size_t chunk;
    // These bytes are extra. They move the positions behind the main announcement, so the stream
    // offsets above hold for 0.
    std::size_t intoTheErase; // bytes sent while the main image is being erased
    int pulls;
    // Whether the identify was read complete before the pull, and so answered.
    bool answered;
    ReceivedImage::Status main;
    std::size_t mainBytes;
    std::size_t lostInErase;
    ReceivedImage::Status display;
    std::size_t displayBytes;
    DeviceState state;
};

class PullAfterBytes : public SimDevice, public ::testing::WithParamInterface<PullCase> {};

// Plays a whole update against a device armed to lose its cable. Once it is out, feed drops the
// remaining steps, so one sequence serves each cut point, and the final state shows where it
// struck.
TEST_P(PullAfterBytes, cutsTheStreamAtTheArmedByte)
{
    const PullCase& c = GetParam();
    toUpdating();
    // Armed after the keys and before the first command, so the count begins with the first
    // identify byte.
    device.pullAfterBytes(c.pullAfter);
    const double erase = device.timing().eraseSeconds;
    feed(Command(9), 1, c.chunk);
    feed(Command(7), 2, c.chunk);
    // With a count of 0 this sends nothing; otherwise it falls half a second into the erase that
    // began at 2.
    feed(Bytes(c.intoTheErase, 0xAA), 2.5, c.chunk);
    feed(Image(ImageKind::Main, 151), 2 + erase + 0.1, c.chunk);
    feed(Command(8), 5, c.chunk);
    feed(Image(ImageKind::Display, 213), 5 + erase + 0.1, c.chunk);
    feed(Command(10), 8, c.chunk);

    EXPECT_EQ(host.pulls, c.pulls);
    EXPECT_EQ(host.sent.size(), c.answered ? 1u : 0u);
    const ReceivedImage& main = device.image(ImageKind::Main);
    const ReceivedImage& display = device.image(ImageKind::Display);
    EXPECT_EQ(main.status, c.main);
    EXPECT_EQ(main.bytes.size(), c.mainBytes);
    EXPECT_EQ(main.lostDuringErase, c.lostInErase);
    EXPECT_EQ(display.status, c.display);
    EXPECT_EQ(display.bytes.size(), c.displayBytes);
    EXPECT_EQ(device.state(), c.state);
    // The note must appear if the cable was pulled and must be absent if not, so both sides are
    // compared as true or false.
    EXPECT_EQ(host.noted("cable pulled after " + std::to_string(c.pullAfter) + " bytes read"),
              c.pulls == 1);
    if (c.main == ReceivedImage::Status::Incomplete) {
        EXPECT_EQ(main.problem, "cable pulled");
    }
    if (c.display == ReceivedImage::Status::Incomplete) {
        EXPECT_EQ(display.problem, "cable pulled");
    }
    // Striking uses up the arming; a pull that was not reached stays armed.
    EXPECT_EQ(device.pullArmed().has_value(), c.pulls == 0);
}

using S = ReceivedImage::Status;
using D = DeviceState;

// In the erase case 36 = 32 + 4, so 4 of the 10 early bytes are read and lost. 32 + 10001 in
// chunks of 1000 cuts one byte into the eleventh chunk. The last three cases differ by one byte
// each: 71347 leaves the start frame unfinished, 71348 completes it and flashing starts, and 71349
// is not reached.
INSTANTIATE_TEST_SUITE_P(
    Sim, PullAfterBytes,
    ::testing::Values(
        PullCase{"insideIdentify", 12, 4096, 0, 1, false, S::None, 0, 0, S::None, 0, D::Updating},
        PullCase{"lastIdentifyByte", 16, 4096, 0, 1, true, S::None, 0, 0, S::None, 0, D::Updating},
        PullCase{"insideMainAnnouncement", 20, 3, 0, 1, true, S::None, 0, 0, S::None, 0,
                 D::Updating},
        // Bytes the erase swallows were still read.
        PullCase{"intoTheMainErase", 36, 4096, 10, 1, true, S::Incomplete, 0, 4, S::None, 0,
                 D::Updating},
        PullCase{"midMainChunk", 32 + 10001, 1000, 0, 1, true, S::Incomplete, 10001, 0, S::None, 0,
                 D::Updating},
        PullCase{"lastMainByte", 32 + 47522, 4096, 0, 1, true, S::Valid, 47522, 0, S::None, 0,
                 D::Updating},
        PullCase{"insideDisplayAnnouncement", 47554 + 9, 4096, 0, 1, true, S::Valid, 47522, 0,
                 S::None, 0, D::Updating},
        PullCase{"midDisplaySmallChunks", 47570 + 5000, 7, 0, 1, true, S::Valid, 47522, 0,
                 S::Incomplete, 5000, D::Updating},
        PullCase{"insideStartFrame", 71347, 4096, 0, 1, true, S::Valid, 47522, 0, S::Valid, 23762,
                 D::Updating},
        PullCase{"lastStartByte", 71348, 4096, 0, 1, true, S::Valid, 47522, 0, S::Valid, 23762,
                 D::Flashing},
        PullCase{"beyondTheStream", 71349, 4096, 0, 0, true, S::Valid, 47522, 0, S::Valid, 23762,
                 D::Flashing}),
    [](const ::testing::TestParamInfo<PullCase>& info) { return info.param.name; });

TEST_F(SimDevice, pullCountsFromItsArmingAndStrikesOnce)
{
    toUpdating();
    ASSERT_EQ(identify(1), DefaultAnswer);
    device.pullAfterBytes(100);
    // Four bytes are half of the 8-byte lead-in, so the command behind it is not reached and no
    // answer may go out.
    device.pullAfterBytes(4); // the later arming counts
    host.sent.clear();
    feed(Command(9), 2);
    EXPECT_EQ(host.pulls, 1);
    EXPECT_TRUE(host.sent.empty()) << "the frame was cut after its lead-in's first bytes";

    // Plugged in again: nothing is armed any more.
    device.connectionLost(3, "cable pulled");
    // Clears the recorded pull, as feed sends nothing while the count is above 0.
    host.pulls = 0;
    EXPECT_EQ(identify(4), DefaultAnswer);
    // Far more than the 100 bytes of the first arming, so a leftover from it would strike here.
    feed(Bytes(1000, 0), 5);
    EXPECT_EQ(host.pulls, 0);

    device.pullAfterBytes(3);
    // Zero cancels the arming of 3; it does not pull the cable at once. The 16 bytes that follow
    // would otherwise have triggered it.
    device.pullAfterBytes(0); // disarmed
    feed(Command(9), 6);
    EXPECT_EQ(host.pulls, 0);
}

TEST_F(SimDevice, bytesWhileFlashingAreIgnored)
{
    toUpdating();
    double at = sendImage(ImageKind::Main, Image(ImageKind::Main, 151), 10);
    at = sendImage(ImageKind::Display, Image(ImageKind::Display, 213), at);
    feed(Command(10), at);
    // One second into the 43 of flashing. The command is complete and has its lead-in, so the
    // state alone is the reason for the silence.
    feed(Command(9), at + 1);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(device.state(), DeviceState::Flashing);
}

} // namespace
