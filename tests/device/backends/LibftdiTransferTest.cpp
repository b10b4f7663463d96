// The libftdi1 backend over a USB side the test scripts: libusb's results as a real stack gives
// them (stalls, I/O errors, overflows, time-outs with data, a device that has gone), and what
// the backend makes of them for the layer above.
#include "backends/LibftdiDriver.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Endpoint = ftdi::UsbTransport::Endpoint;
using test_support::PrintTo;

// One scripted read carries a single status pair, so its data must stay within 62 bytes to look
// like one packet.
constexpr std::size_t PacketSize = 64;

// What the USB side answers, in order, and what the backend asked of it.
struct UsbScript {
    // Result and data are independent: a transfer can fail and still deliver bytes, which is what
    // the stall and time-out cases depend on.
    struct In {
        int result;
        Bytes data; // serial data; the transport puts the chip's two status bytes before it
    };
    struct Out {
        int result;
        int accepted; // bytes that went out before the result
    };

    // Each of the three queues gives up its front entry per request and falls back to its default
    // once empty, so a test scripts just the answers that matter.
    std::deque<In> reads;    // empty: a time-out with nothing
    std::deque<Out> writes;  // empty: everything goes out
    std::deque<int> control; // reset and flushes; empty: 0
    // Not a queue: it answers each clear-halt request until a test changes it.
    int clearHaltResult = 0;

    // One entry per request, in order, whatever its result. Tests compare the whole list to prove
    // that nothing extra was asked.
    std::vector<std::string> calls;
    // The accepted bytes of all writes joined together, including those of writes that then
    // failed.
    Bytes sent;

    [[nodiscard]] int count(const std::string& call) const
    {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

class ScriptedUsb : public ftdi::UsbTransport {
public:
    // The driver takes over the transport, so the script is shared: the test can still change the
    // answers and read the log after handing the transport in.
    explicit ScriptedUsb(std::shared_ptr<UsbScript> script)
        : script_(std::move(script))
    {
    }

    int bulkRead(std::uint8_t* data, int length, int* transferred, unsigned timeoutMs) override
    {
        script_->calls.push_back("bulk in");
        // The short sleep keeps a caller that polls until its deadline from spinning, and makes
        // the waiting take real time.
        if (script_->reads.empty()) {
            // Nothing from the chip: libusb waits out a slice of the time-out.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 2u)));
            *transferred = 0;
            return LIBUSB_ERROR_TIMEOUT;
        }
        // Copied, because pop_front destroys the entry that front refers to.
        const UsbScript::In in = script_->reads.front();
        script_->reads.pop_front();
        Bytes packet = {0x31, 0x60};
        packet.insert(packet.end(), in.data.begin(), in.data.end());
        // Whatever exceeds the caller's buffer is dropped, not kept for the next read.
        const int n = std::min(length, static_cast<int>(packet.size()));
        std::copy_n(packet.begin(), n, data);
        *transferred = n;
        // The bytes are stored before the error is returned: {LIBUSB_ERROR_PIPE, "ab"} reports
        // four bytes transferred, two of them status, along with the stall.
        return in.result;
    }

    int bulkWrite(const std::uint8_t* data, int length, int* transferred, unsigned) override
    {
        script_->calls.push_back("bulk out");
        // Without a scripted answer the whole length goes out. A scripted count is cut to the
        // length below, so an entry of 4096 also fits a smaller write.
        UsbScript::Out out{0, length};
        if (!script_->writes.empty()) {
            out = script_->writes.front();
            script_->writes.pop_front();
        }
        *transferred = std::min(out.accepted, length);
        script_->sent.insert(script_->sent.end(), data, data + *transferred);
        return out.result;
    }

    int clearHalt(Endpoint endpoint) override
    {
        script_->calls.push_back(endpoint == Endpoint::FromChip ? "clear halt in"
                                                                : "clear halt out");
        return script_->clearHaltResult;
    }
    int resetChip() override { return control("reset"); }
    int flushReceive() override { return control("flush receive"); }
    int flushTransmit() override { return control("flush transmit"); }
    [[nodiscard]] std::size_t packetSize() const override { return PacketSize; }

private:
    // Reset and both flushes draw from the same queue, so scripted results go to them in the order
    // the driver makes the requests.
    int control(const char* call)
    {
        script_->calls.push_back(call);
        if (script_->control.empty())
            return 0;
        const int result = script_->control.front();
        script_->control.pop_front();
        return result;
    }

    std::shared_ptr<UsbScript> script_;
};

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The values repeat only after 256 bytes, as 13 and 256 share no factor. A lost or doubled byte
// therefore shifts what follows and breaks the comparison.
Bytes Sequence(std::size_t n)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return bytes;
}

// One device on the scripted USB side, with short time-outs so that waits end quickly.
class ScriptedDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // adopt stands in for open: the driver gets a handle for this transport without looking
        // for a device. Neither this nor setTimeouts may make a USB request, since the tests
        // compare the call log from its first entry.
        handle = driver.adopt(std::make_unique<ScriptedUsb>(usb));
        ASSERT_EQ(driver.setTimeouts(handle, 60, 60), ftdi::Ok);
    }

    ftdi::Status read(std::uint32_t count, Bytes* into)
    {
        Bytes buffer(count);
        // Preset to a wrong count, so a driver that fails to write it returns a buffer of 77 bytes
        // and not a plausible result.
        std::uint32_t n = 77;
        const ftdi::Status status = driver.read(handle, buffer.data(), count, &n);
        buffer.resize(n);
        *into = buffer;
        return status;
    }
    ftdi::Status write(const Bytes& bytes, std::uint32_t* written)
    {
        return driver.write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                            written);
    }
    ftdi::Status queued(std::uint32_t* bytes) { return driver.getQueueStatus(handle, bytes); }

    std::shared_ptr<UsbScript> usb = std::make_shared<UsbScript>();
    ftdi::LibftdiDriver driver;
    ftdi::Handle handle{};
};

// --- a stalled endpoint ------------------------------------------------------------------------

TEST_F(ScriptedDevice, aStalledReadIsClearedAndReadOnceMoreKeepingEveryByte)
{
    // The two bytes that came with the stall and the two from the retry make up the count of 4, so
    // the read ends without waiting for its time-out.
    usb->reads = {{LIBUSB_ERROR_PIPE, Text("ab")}, {0, Text("cd")}};
    Bytes got;
    EXPECT_EQ(read(4, &got), ftdi::Ok);
    EXPECT_EQ(got, Text("abcd"));
    EXPECT_EQ(usb->calls, (std::vector<std::string>{"bulk in", "clear halt in", "bulk in"}));
}

TEST_F(ScriptedDevice, aStalledWriteIsClearedAndTheRestGoesOutOnce)
{
    const Bytes image = Sequence(100);
    // The first transfer takes 10 bytes and stalls; the queue is then empty, so the retry takes
    // all it is given. It must start at byte 10: starting over would put 110 bytes in sent.
    usb->writes = {{LIBUSB_ERROR_PIPE, 10}};
    std::uint32_t written = 0;
    EXPECT_EQ(write(image, &written), ftdi::Ok);
    EXPECT_EQ(written, 100u);
    EXPECT_EQ(usb->sent, image) << "nothing lost, nothing sent twice";
    EXPECT_EQ(usb->calls, (std::vector<std::string>{"bulk out", "clear halt out", "bulk out"}));
}

TEST_F(ScriptedDevice, aStalledQueuePollIsClearedAndCountsWhatCame)
{
    // The stall brings no data, so the count of 2 can come only from the transfer after the
    // clearing.
    usb->reads = {{LIBUSB_ERROR_PIPE, {}}, {0, Text("xy")}};
    std::uint32_t bytes = 0;
    EXPECT_EQ(queued(&bytes), ftdi::Ok);
    EXPECT_EQ(bytes, 2u);
    EXPECT_EQ(usb->count("clear halt in"), 1);
}

// --- errors that fail one call and leave the connection as it was ------------------------------

struct Transient {
    const char* name;
    std::vector<int> results; // libusb's answers to the transfer and its retries
    // At most one per transfer: in the row with two stalls the second is reported as an error and
    // not cleared again.
    int halts;                // clear-halt requests the backend should make
};

const std::vector<Transient>& TransientErrors()
{
    // A function-local static is built on first use, so the table is ready whenever the suite's
    // instantiation asks for it.
    static const std::vector<Transient> errors = {
        {"I/O error", {LIBUSB_ERROR_IO}, 0},
        {"overflow", {LIBUSB_ERROR_OVERFLOW}, 0},
        {"stall that stays after the retry", {LIBUSB_ERROR_PIPE, LIBUSB_ERROR_PIPE}, 1},
        {"stall, then an I/O error", {LIBUSB_ERROR_PIPE, LIBUSB_ERROR_IO}, 1},
        {"interrupted", {LIBUSB_ERROR_INTERRUPTED}, 0},
    };
    return errors;
}

// The fixture's device once for each transient error.
class TransientError : public ScriptedDevice, public ::testing::WithParamInterface<Transient> {};

TEST_P(TransientError, aReadFailsWithWhatArrivedAndTheNextReadWorks)
{
    const Transient& error = GetParam();
    // The read for 10 bytes takes "ab" and then runs into the error. "cd" must stay in the script
    // for the next read, which shows that the driver stops at the error and does not read past it.
    usb->reads.push_back({0, Text("ab")});
    for (const int result : error.results)
        usb->reads.push_back({result, {}});
    usb->reads.push_back({0, Text("cd")});

    Bytes buffer(10);
    std::uint32_t n = 0;
    EXPECT_EQ(driver.read(handle, buffer.data(), 10, &n), ftdi::IoError);
    EXPECT_EQ(n, 2u) << "the bytes that came before the error";
    EXPECT_EQ(usb->count("clear halt in"), error.halts);

    // Asking for exactly the two bytes left lets this read finish on its count.
    EXPECT_EQ(driver.read(handle, buffer.data(), 2, &n), ftdi::Ok);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), Text("cd"));
    std::uint32_t queued = 77;
    EXPECT_EQ(driver.getQueueStatus(handle, &queued), ftdi::Ok);
    // Nothing may linger from the failed read: "ab" was handed out with the error and must not be
    // counted again.
    EXPECT_EQ(queued, 0u);
}

TEST_P(TransientError, aWriteReportsWhatWentOutAndTheNextWriteWorks)
{
    const Transient& error = GetParam();
    // More time than the fixture's 60 ms, so that the scripted error ends this write and not the
    // clock.
    ASSERT_EQ(driver.setTimeouts(handle, 500, 500), ftdi::Ok);
    // The first 4096-byte chunk goes out; the second fails after 10 bytes.
    usb->writes.push_back({0, 4096});
    usb->writes.push_back({error.results.front(), 10});
    // Starts at 1 because the front result went into the entry above. The retries accept nothing,
    // so the total is 4096 + 10 = 4106 in each row.
    for (std::size_t i = 1; i < error.results.size(); ++i)
        usb->writes.push_back({error.results[i], 0});

    const Bytes image = Sequence(10000);
    std::uint32_t written = 0;
    EXPECT_EQ(driver.write(handle, image.data(), 10000, &written), ftdi::IoError);
    EXPECT_EQ(written, 4106u);
    EXPECT_EQ(usb->sent, Bytes(image.begin(), image.begin() + 4106));
    EXPECT_EQ(usb->count("clear halt out"), error.halts);

    // The scripted answers are used up, so this write succeeds if the handle was left usable.
    const Bytes frame = Sequence(8);
    EXPECT_EQ(driver.write(handle, frame.data(), 8, &written), ftdi::Ok);
    EXPECT_EQ(written, 8u);
}

TEST_P(TransientError, theQueueQueryStillReportsTheFifo)
{
    const Transient& error = GetParam();
    usb->reads.push_back({0, Text("abc")});
    for (const int result : error.results)
        usb->reads.push_back({result, {}});

    // This query moves the three bytes from the USB side into the driver, where a later error must
    // not lose them.
    std::uint32_t queued = 0;
    ASSERT_EQ(driver.getQueueStatus(handle, &queued), ftdi::Ok);
    ASSERT_EQ(queued, 3u);
    // The monitor takes any failure of this query for an unplug.
    EXPECT_EQ(driver.getQueueStatus(handle, &queued), ftdi::Ok);
    EXPECT_EQ(queued, 3u);
    EXPECT_EQ(usb->count("clear halt in"), error.halts);

    Bytes buffer(3);
    std::uint32_t n = 0;
    // The bytes are already held by the driver, so the read is met in full although the script has
    // no more data.
    EXPECT_EQ(driver.read(handle, buffer.data(), 3, &n), ftdi::Ok);
    EXPECT_EQ(buffer, Text("abc"));
}

// Runs the three tests above once for each of the five rows.
INSTANTIATE_TEST_SUITE_P(Libftdi, TransientError, ::testing::ValuesIn(TransientErrors()));

// --- a device that has gone --------------------------------------------------------------------

TEST(LibftdiDeviceGone, onceFoundGoneEveryCallOnTheHandleFailsWithoutTouchingUsb)
{
    using Driver = ftdi::LibftdiDriver;
    struct Case {
        const char* name;
        std::function<void(UsbScript&)> script;
        std::function<ftdi::Status(Driver&, ftdi::Handle)> call;
    };
    // These three calls serve twice: as the call that discovers the loss and as the follow-ups on
    // the dead handle. Their counts are ignored because the status alone is checked.
    const auto readCall = [](Driver& d, ftdi::Handle h) {
        Bytes buffer(8);
        std::uint32_t n = 0;
        return d.read(h, buffer.data(), 8, &n);
    };
    const auto writeCall = [](Driver& d, ftdi::Handle h) {
        const Bytes frame = Sequence(8);
        std::uint32_t n = 0;
        return d.write(h, frame.data(), 8, &n);
    };
    const auto queueCall = [](Driver& d, ftdi::Handle h) {
        std::uint32_t n = 0;
        return d.getQueueStatus(h, &n);
    };
    const std::vector<Case> cases = {
        {"read",
         [](UsbScript& u) {
             u.reads = {{LIBUSB_ERROR_NO_DEVICE, {}}};
         },
         readCall},
        {"write",
         [](UsbScript& u) {
             u.writes = {{LIBUSB_ERROR_NO_DEVICE, 0}};
         },
         writeCall},
        {"queue query",
         [](UsbScript& u) {
             // The same query answers Ok after the transient errors above; a missing device is
             // what makes it fail.
             u.reads = {{LIBUSB_ERROR_NO_DEVICE, {}}};
         },
         queueCall},
        {"reset", [](UsbScript& u) { u.control = {LIBUSB_ERROR_NO_DEVICE}; },
         [](Driver& d, ftdi::Handle h) {
             return d.resetDevice(h);
         }},
        {"receive purge", [](UsbScript& u) { u.control = {LIBUSB_ERROR_NO_DEVICE}; },
         [](Driver& d, ftdi::Handle h) {
             return d.purge(h, ftdi::PurgeRx);
         }},
        {"stall whose clearing finds no device",
         [](UsbScript& u) {
             u.reads = {{LIBUSB_ERROR_PIPE, {}}};
             // Here the read itself reports just a stall, and the loss shows in the answer to the
             // clear-halt request. That must mark the handle as gone too.
             u.clearHaltResult = LIBUSB_ERROR_NO_DEVICE;
         },
         readCall},
        {"stall whose retry finds no device",
         [](UsbScript& u) {
             // The clearing succeeds and the second transfer finds the device missing, so the
             // retry's result has to be examined like the first.
             u.writes = {{LIBUSB_ERROR_PIPE, 0}, {LIBUSB_ERROR_NO_DEVICE, 0}};
         },
         writeCall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script and driver per case, since a handle found gone stays that way.
        auto usb = std::make_shared<UsbScript>();
        Driver driver;
        const ftdi::Handle handle = driver.adopt(std::make_unique<ScriptedUsb>(usb));
        ASSERT_EQ(driver.setTimeouts(handle, 60, 60), ftdi::Ok);
        c.script(*usb);
        EXPECT_EQ(c.call(driver, handle), ftdi::IoError);

        // The USB side would answer now; the handle must not ask it any more.
        *usb = UsbScript{};
        // Data is waiting, so a driver that still asked would return Ok and leave an entry in the
        // fresh call log.
        usb->reads = {{0, Text("late")}};
        EXPECT_EQ(readCall(driver, handle), ftdi::IoError);
        EXPECT_EQ(writeCall(driver, handle), ftdi::IoError);
        EXPECT_EQ(queueCall(driver, handle), ftdi::IoError);
        EXPECT_EQ(driver.resetDevice(handle), ftdi::IoError);
        EXPECT_EQ(driver.purge(handle, ftdi::PurgeRx | ftdi::PurgeTx), ftdi::IoError);
        // Setting time-outs needs no USB request, yet it must fail like the rest on a dead handle.
        EXPECT_EQ(driver.setTimeouts(handle, 500, 500), ftdi::IoError);
        EXPECT_TRUE(usb->calls.empty());
        // The handle stays known until it is closed, so the caller can still release it; after
        // that it is invalid like any other unknown one.
        EXPECT_EQ(driver.close(handle), ftdi::Ok);
        EXPECT_EQ(driver.close(handle), ftdi::InvalidHandle);
    }
}

// --- time-outs and purges ----------------------------------------------------------------------

TEST_F(ScriptedDevice, aReadThatTimesOutHandsOverWhatArrivedWithoutAnError)
{
    // The second transfer times out but carries "c", which must be kept. After it the script
    // answers with empty time-outs until the read's own 60 ms are over.
    usb->reads = {{0, Text("ab")}, {LIBUSB_ERROR_TIMEOUT, Text("c")}};
    Bytes got;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read(10, &got), ftdi::Ok);
    EXPECT_EQ(got, Text("abc"));
    // The bound sits 5 ms under the time-out to leave some slack in the measurement.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(55))
        << "a read waits out its time-out for the rest";
}

TEST_F(ScriptedDevice, aWriteThatTimesOutReportsWhatWentOutWithoutAnError)
{
    // A further transfer would find the queue empty and take the other 70 bytes, so a count of 30
    // also shows that the write stopped at the time-out.
    usb->writes = {{LIBUSB_ERROR_TIMEOUT, 30}};
    std::uint32_t written = 0;
    EXPECT_EQ(write(Sequence(100), &written), ftdi::Ok);
    EXPECT_EQ(written, 30u);
}

TEST_F(ScriptedDevice, theReceivePurgeDropsWhatTheBackendHasAlreadyFetched)
{
    usb->reads = {{0, Text("abc")}};
    std::uint32_t bytes = 0;
    // Draws the bytes out of the script first, so flushing the chip alone could not remove them;
    // the driver has to empty its own buffer as well.
    ASSERT_EQ(queued(&bytes), ftdi::Ok);
    ASSERT_EQ(bytes, 3u);

    EXPECT_EQ(driver.purge(handle, ftdi::PurgeRx), ftdi::Ok);
    EXPECT_EQ(usb->count("flush receive"), 1);
    EXPECT_EQ(queued(&bytes), ftdi::Ok);
    EXPECT_EQ(bytes, 0u);
    Bytes got;
    // With nothing left, the read waits out its time-out and returns Ok with no bytes.
    EXPECT_EQ(read(3, &got), ftdi::Ok);
    EXPECT_TRUE(got.empty());
}

TEST_F(ScriptedDevice, theTransmitPurgeKeepsWhatWasReceived)
{
    usb->reads = {{0, Text("abc")}};
    std::uint32_t bytes = 0;
    ASSERT_EQ(queued(&bytes), ftdi::Ok);

    EXPECT_EQ(driver.purge(handle, ftdi::PurgeTx), ftdi::Ok);
    EXPECT_EQ(usb->count("flush transmit"), 1);
    // A receive flush here would discard data the caller never asked to lose.
    EXPECT_EQ(usb->count("flush receive"), 0);
    Bytes got;
    EXPECT_EQ(read(3, &got), ftdi::Ok);
    EXPECT_EQ(got, Text("abc"));
}

TEST_F(ScriptedDevice, aFailedChipRequestFailsOnlyThatCall)
{
    // The stall goes to the reset and the I/O error to the flush. Had the reset been retried after
    // its stall, it would have used up both and the purge would have succeeded.
    usb->control = {LIBUSB_ERROR_PIPE, LIBUSB_ERROR_IO};
    EXPECT_EQ(driver.resetDevice(handle), ftdi::IoError);
    EXPECT_EQ(driver.purge(handle, ftdi::PurgeTx), ftdi::IoError);
    // The queue is empty now and requests succeed, so Ok here means the earlier failures did not
    // mark the device as gone.
    EXPECT_EQ(driver.resetDevice(handle), ftdi::Ok);
    EXPECT_EQ(driver.purge(handle, ftdi::PurgeRx | ftdi::PurgeTx), ftdi::Ok);
}

} // namespace
