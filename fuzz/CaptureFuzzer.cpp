// Drives the reply capture with a bridge whose every answer comes from the fuzz input, and
// checks the capture file and the order of the calls against the capture's rules.
//
// The input is a script, consumed call by call:
//   queue query  1 byte q: q < 0x40 nothing queued; q < 0xC0 q - 0x3F bytes queued;
//                otherwise the query fails with status q - 0xBF.
//   read         1 byte s: status Ok if s < 0x80, else s - 0x7F (the count still counts);
//                1 byte l: bytes claimed, l if l < 0xF0, else 32760 + (l - 0xF0), which can
//                exceed the 32768 asked for; then the bytes delivered, as far as the input
//                goes, a fixed pattern after that.
// An exhausted script fails every query and reads nothing, so every capture ends.
#include "D2XXUnit.h"
#include "FuzzSupport.h"
#include "ReplyCapture.h"
#include "VirtualClockPump.h"

#include <algorithm>
#include <memory>
#include <span>

namespace {

constexpr std::uint32_t ShortestStoredRead = 10;

struct Call {
    enum class Kind { Query, Read } kind = Kind::Query;
    ftdi::Status status = ftdi::Ok;
    std::uint32_t queued = 0;  // Query
    std::uint32_t asked = 0;   // Read
    std::uint32_t claimed = 0; // Read
    std::vector<std::uint8_t> delivered;
    int passes = 0; // the pump's passes when the call came
};

class ScriptedDriver : public ftdi::Driver {
public:
    ScriptedDriver(std::span<const std::uint8_t> script, const VirtualClockPump& pump)
        : script(script)
        , pump(pump)
    {
    }

    std::vector<Call> calls;

    [[nodiscard]] std::string name() const override { return "fuzz"; }

    ftdi::Status getQueueStatus(ftdi::Handle, std::uint32_t* rxBytes) override
    {
        Call call;
        call.kind = Call::Kind::Query;
        call.passes = pump.passes;
        if (script.empty()) {
            call.status = ftdi::IoError;
        } else {
            const std::uint8_t q = take();
            if (q >= 0xC0)
                call.status = q - 0xBFu;
            else
                *rxBytes = call.queued = q < 0x40 ? 0u : q - 0x3Fu;
        }
        calls.push_back(call);
        return call.status;
    }

    ftdi::Status read(ftdi::Handle, void* buffer, std::uint32_t count, std::uint32_t* read) override
    {
        Call call;
        call.kind = Call::Kind::Read;
        call.passes = pump.passes;
        call.asked = count;
        if (script.size() < 2) {
            script = {};
            call.status = ftdi::IoError;
        } else {
            const std::uint8_t s = take();
            const std::uint8_t l = take();
            call.status = s < 0x80 ? ftdi::Ok : s - 0x7Fu;
            call.claimed = l < 0xF0 ? l : 32760u + (l - 0xF0u);
            const std::size_t n = std::min(call.claimed, count);
            const std::size_t fromScript = std::min(n, script.size());
            call.delivered.assign(script.begin(), script.begin() + fromScript);
            script = script.subspan(fromScript);
            for (std::size_t i = fromScript; i < n; ++i)
                call.delivered.push_back(static_cast<std::uint8_t>(i * 7 + 3));
            std::copy(call.delivered.begin(), call.delivered.end(),
                      static_cast<std::uint8_t*>(buffer));
        }
        *read = call.claimed;
        calls.push_back(call);
        return call.status;
    }

    // The capture has no business with the rest of the bridge.
    ftdi::Status countDevices(std::uint32_t&) override { return Unexpected(); }
    ftdi::Status describeDevice(std::uint32_t, std::string&) override { return Unexpected(); }
    ftdi::Status open(int, ftdi::Handle*) override { return Unexpected(); }
    ftdi::Status close(ftdi::Handle) override { return Unexpected(); }
    ftdi::Status resetDevice(ftdi::Handle) override { return Unexpected(); }
    ftdi::Status purge(ftdi::Handle, std::uint32_t) override { return Unexpected(); }
    ftdi::Status setTimeouts(ftdi::Handle, std::uint32_t, std::uint32_t) override
    {
        return Unexpected();
    }
    ftdi::Status write(ftdi::Handle, const void*, std::uint32_t, std::uint32_t*) override
    {
        return Unexpected();
    }

private:
    static ftdi::Status Unexpected()
    {
        FUZZ_CHECK(!"the capture made a call other than a queue query or a read");
        return ftdi::IoError;
    }

    std::uint8_t take()
    {
        const std::uint8_t byte = script.front();
        script = script.subspan(1);
        return byte;
    }

    std::span<const std::uint8_t> script;
    const VirtualClockPump& pump;
};

// Replays the calls through the capture's rules and returns what the file must hold.
std::vector<std::uint8_t> ExpectedFile(const std::vector<Call>& calls)
{
    std::vector<std::uint8_t> file;
    bool reading = false;
    bool ended = false;
    int previousPasses = 0;
    for (const Call& call : calls) {
        FUZZ_CHECK(!ended);
        // Window messages are handled before every call.
        FUZZ_CHECK(call.passes > previousPasses);
        previousPasses = call.passes;
        if (!reading) {
            FUZZ_CHECK(call.kind == Call::Kind::Query);
            if (call.status != ftdi::Ok)
                ended = true;
            else if (call.queued > 0)
                reading = true;
            continue;
        }
        FUZZ_CHECK(call.kind == Call::Kind::Read);
        FUZZ_CHECK(call.asked == D2XXUnit::BufferSize);
        const std::uint32_t n = std::min<std::uint32_t>(call.claimed, call.asked);
        if (n >= ShortestStoredRead)
            file.insert(file.end(), call.delivered.begin(), call.delivered.end());
        // A failed read is the last, whatever it claims; what it brought is kept as any read's.
        if (n == 0 || call.status != ftdi::Ok)
            ended = true;
        else if (n < ShortestStoredRead)
            reading = false;
    }
    FUZZ_CHECK(ended);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchFile file("capture");
    // Left over from the previous input; the capture must empty it.
    static const std::uint8_t stale[] = "stale bytes from an earlier capture";
    file.write(stale, sizeof stale);

    VirtualClock clock;
    VirtualClockPump pump(clock);
    auto driver = std::make_shared<ScriptedDriver>(std::span(data, size), pump);
    D2XXUnit::ResetState();
    D2XXUnit::UseDriver(driver);
    int boxes = 0;
    D2XXUnit::SetErrorBoxPresenter([&boxes](const std::string&) { ++boxes; });

    ReceiveToFile(file.path(), pump);

    D2XXUnit::SetErrorBoxPresenter(nullptr);
    D2XXUnit::UseDriver(nullptr);
    FUZZ_CHECK(!D2XXUnit::ReportErrors);
    FUZZ_CHECK(boxes == 0);
    FUZZ_CHECK(file.read() == ExpectedFile(driver->calls));
    return 0;
}
