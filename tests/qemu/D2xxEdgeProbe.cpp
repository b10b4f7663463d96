// Measures FTDI's D2XX library where its documentation is silent, against QEMU's emulated chip
// wired to virerora-sim: what a refused open leaves in the caller's handle, calls on a closed
// handle, the calls after the cable is pulled, the listing while the device goes and comes
// back, a string that fills the caller's buffer, a read that times out. The library is called
// directly, not through the updater's backend, whose guards would hide the answers.
//
// One line per edge, "edge NAME key=value ...", then the same as a table. A call that might
// crash the process runs first in a forked child, so a crash or a hang is recorded as such.
// The cable is pulled and plugged by the host, which reads the console: the probe says
// "probe: pull the cable" and "probe: plug the cable", and waits.
//
// Usage: virerora-d2xx-edge-probe LIBRARY bound|main|replug [PREFIX]
//   bound:  the kernel's serial driver holds the chip (listing and open only)
//   main:   nothing holds it (every other edge, with one pull and one replug)
//   replug: one pull and one replug with the system's libusb loaded before the library, as in
//           the updater's process, where libftdi1 needs it; the library's own libusb functions
//           then give way to the system's. Its edges are named "system-libusb-..." or PREFIX...
#include "D2xxLibraryCalls.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ftdi::d2xx;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Calls the updater does not make, for the measurement only.
using GetLibraryVersionFn = FtStatus (*)(Dword* version);
using CreateDeviceInfoListFn = FtStatus (*)(Dword* count);
using GetDeviceInfoDetailFn = FtStatus (*)(Dword index, Dword* flags, Dword* type, Dword* id,
                                           Dword* locationId, void* serial, void* description,
                                           FtHandle* handle);

// FT_ListDevices by index, the serial number rather than the description.
constexpr Dword OpenBySerialNumber = 1u;

// Pre-filled into the caller's handle and buffers, so what the library writes shows.
const FtHandle Sentinel = reinterpret_cast<FtHandle>(std::uintptr_t{0x5e171e15});
constexpr unsigned char Fill = 0xAA;

// The identity request, lead-in then identify.
constexpr std::uint8_t LeadIn[8] = {0x78, 0x87, 0x00, 0xFF, 0, 0, 0, 0};
constexpr std::uint8_t Identify[8] = {0x78, 0x87, 0x09, 0xF6, 0, 0, 0, 0};

// The updater's nine calls, resolved as its backend resolves them, and three more.
struct Library : Calls {
    void* module = nullptr;
    GetLibraryVersionFn getLibraryVersion = nullptr;
    CreateDeviceInfoListFn createDeviceInfoList = nullptr;
    GetDeviceInfoDetailFn getDeviceInfoDetail = nullptr;
};

bool Load(const char* path, Library& lib)
{
    lib.module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib.module) {
        std::printf("probe: %s does not load: %s\n", path, dlerror());
        return false;
    }
    const auto symbol = [m = lib.module](const char* name) {
        return dlsym(m, name);
    };
    return ResolveCalls(lib, symbol) &&
           AsCall(symbol("FT_GetLibraryVersion"), lib.getLibraryVersion) &&
           AsCall(symbol("FT_CreateDeviceInfoList"), lib.createDeviceInfoList) &&
           AsCall(symbol("FT_GetDeviceInfoDetail"), lib.getDeviceInfoDetail);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

std::vector<std::pair<std::string, std::string>> measured;
std::string edgePrefix;

void Edge(const std::string& bare, const std::string& what)
{
    const std::string name = edgePrefix + bare;
    std::printf("edge %s %s\n", name.c_str(), what.c_str());
    std::fflush(stdout);
    measured.emplace_back(name, what);
}

void Say(const char* text)
{
    std::printf("probe: %s\n", text);
    std::fflush(stdout);
}

std::string HandleText(FtHandle handle)
{
    if (handle == Sentinel)
        return "untouched";
    if (handle == nullptr)
        return "null";
    return Format("written(%p)", handle);
}

// Runs the call in a child first: "crash signal=N" or "hang" there ends it. When the child
// survives, the call is made again here, so later edges see the library as the call left it.
void Isolated(const std::string& name, const std::function<std::string()>& call)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        Edge(name, "not-measured pipe-failed");
        return;
    }
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(5);
        const std::string answer = call();
        [[maybe_unused]] const auto n = ::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        Edge(name, signal == SIGALRM ? "hang (no answer in 5 s)"
                                     : Format("crash signal=%d (%s)", signal, strsignal(signal)));
        return;
    }
    const std::string here = call();
    Edge(name, here == answer ? here : here + " (child answered: " + answer + ")");
}

std::string Io(const char* what, FtStatus status, Dword count, Dword asked, double ms)
{
    return Format("%s status=%u bytes=%u of=%u ms=%.0f", what, status, count, asked, ms);
}

class Probe {
public:
    explicit Probe(const Library& lib)
        : lib_(lib)
    {
    }

    void Bound();
    void Main();
    void ReplugOnly();
    void Table() const;

private:
    Dword Count(const std::string& edge);
    void Details(const std::string& edge);
    void Describe(const std::string& edge, Dword index, Dword flag, std::size_t size);
    FtStatus Open(const std::string& edge, FtHandle& handle);
    std::string Identity(FtHandle handle);
    void ClosedHandleCalls(const std::string& prefix, FtHandle handle);
    void Pull(FtHandle handle);
    void Replug();

    const Library& lib_;
    double replugWaitMs_ = 30000;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(32768);
};

Dword Probe::Count(const std::string& edge)
{
    Dword count = 0xFFFFFFFFu;
    const auto t0 = Clock::now();
    const FtStatus status = lib_.listDevices(&count, nullptr, ListNumberOnly);
    Edge(edge, Format("status=%u count=%u ms=%.0f", status, count, Ms(t0)));
    return status == 0 ? count : 0;
}

void Probe::Details(const std::string& edge)
{
    Dword count = 0;
    const FtStatus created = lib_.createDeviceInfoList(&count);
    std::string what = Format("create-status=%u count=%u", created, count);
    for (Dword i = 0; i < count && created == 0; ++i) {
        Dword flags = 0, type = 0, id = 0, location = 0;
        char serial[64] = {};
        char description[128] = {};
        FtHandle handle = Sentinel;
        const FtStatus status = lib_.getDeviceInfoDetail(i, &flags, &type, &id, &location, serial,
                                                         description, &handle);
        what += Format(" | device=%u status=%u flags=%u type=%u id=%08x serial=\"%.63s\" "
                       "description=\"%.63s\"",
                       i, status, flags, type, id, serial, description);
    }
    Edge(edge, what);
}

// The string a listing by index writes, and how far into a larger buffer it reaches.
void Probe::Describe(const std::string& edge, Dword index, Dword flag, std::size_t size)
{
    std::vector<unsigned char> buffer(size, Fill);
    const FtStatus status = lib_.listDevices(reinterpret_cast<void*>(std::uintptr_t{index}),
                                             buffer.data(), ListByIndex | flag);
    std::size_t touched = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (buffer[i] != Fill)
            touched = i + 1;
    const auto end = std::find(buffer.begin(), buffer.end(), 0);
    const bool terminated = end != buffer.end();
    const std::string text(buffer.begin(), terminated ? end : buffer.begin());
    Edge(edge, Format("status=%u length=%zu terminated=%s bytes-written=%zu of=%zu text=\"%s\"",
                      status, terminated ? text.size() : size, terminated ? "yes" : "no", touched,
                      size, text.c_str()));
}

FtStatus Probe::Open(const std::string& edge, FtHandle& handle)
{
    FtHandle given = Sentinel;
    const auto t0 = Clock::now();
    const FtStatus status = lib_.open(0, &given);
    Edge(edge, Format("status=%u handle=%s ms=%.0f", status, HandleText(given).c_str(), Ms(t0)));
    if (status == 0)
        handle = given;
    return status;
}

// The identity exchange the updater makes; "status=... bytes=..." of the read that answers.
std::string Identity(const Library& lib, FtHandle handle, std::vector<std::uint8_t>& buffer)
{
    Dword written = 0;
    FtStatus status = lib.write(handle, const_cast<std::uint8_t*>(LeadIn), 8, &written);
    std::string what = Format("lead-in=%u/%u", status, written);
    status = lib.write(handle, const_cast<std::uint8_t*>(Identify), 8, &written);
    what += Format(" identify=%u/%u", status, written);
    Dword queued = 0;
    const auto t0 = Clock::now();
    while (Ms(t0) < 3000 && lib.getQueueStatus(handle, &queued) == 0 && queued == 0)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    lib.getQueueStatus(handle, &queued);
    Dword read = 0;
    const auto t1 = Clock::now();
    status = lib.read(handle, buffer.data(), 32768, &read);
    what += Format(" queued=%u after=%.0fms read-status=%u read-bytes=%u read-ms=%.0f", queued,
                   Ms(t0), status, read, Ms(t1));
    if (read > 0)
        what += Format(" first-byte=%02x", buffer[0]);
    return what;
}

std::string Probe::Identity(FtHandle handle)
{
    return ::Identity(lib_, handle, buffer_);
}

// Every call of the updater on a handle the library no longer holds open.
void Probe::ClosedHandleCalls(const std::string& prefix, FtHandle handle)
{
    const Library& lib = lib_;
    std::vector<std::uint8_t>& buffer = buffer_;
    Isolated(prefix + "-reset", [&] { return Format("status=%u", lib.resetDevice(handle)); });
    Isolated(prefix + "-purge", [&] { return Format("status=%u", lib.purge(handle, 3)); });
    Isolated(prefix + "-set-timeouts",
             [&] { return Format("status=%u", lib.setTimeouts(handle, 500, 500)); });
    Isolated(prefix + "-queue", [&] {
        Dword queued = 0xFFFFFFFFu;
        const FtStatus status = lib.getQueueStatus(handle, &queued);
        return Format("status=%u bytes=%u", status, queued);
    });
    Isolated(prefix + "-write", [&] {
        Dword written = 0xFFFFFFFFu;
        const FtStatus status = lib.write(handle, const_cast<std::uint8_t*>(LeadIn), 8, &written);
        return Format("status=%u bytes=%u", status, written);
    });
    Isolated(prefix + "-read", [&] {
        Dword read = 0xFFFFFFFFu;
        const FtStatus status = lib.read(handle, buffer.data(), 8, &read);
        return Format("status=%u bytes=%u", status, read);
    });
    Isolated(prefix + "-close", [&] { return Format("status=%u", lib.close(handle)); });
}

void Probe::Bound()
{
    Count("bound-count");
    Details("bound-details");
    Describe("bound-description", 0, OpenByDescription, 64);
    FtHandle handle = Sentinel;
    if (Open("bound-open", handle) == 0)
        lib_.close(handle);
}

// Polls the handle's queue and the listing while the host pulls the cable, timed from the
// request: when each first fails, and every answer either gave on the way.
void Probe::Pull(FtHandle handle)
{
    Say("pull the cable");
    const auto t0 = Clock::now();
    std::string queueAnswers;
    std::string listAnswers;
    double queueFailedAt = -1;
    double listDroppedAt = -1;
    std::string queueFailure;
    while (Ms(t0) < 20000 && (queueFailedAt < 0 || listDroppedAt < 0)) {
        Dword queued = 0xFFFFFFFFu;
        const FtStatus queue = lib_.getQueueStatus(handle, &queued);
        const std::string queueAnswer = Format("%u/%u", queue, queued);
        if (queue != 0 && queueAnswers.find(queueAnswer) == std::string::npos)
            queueAnswers += queueAnswer + ",";
        if (queue != 0 && queueFailedAt < 0) {
            queueFailedAt = Ms(t0);
            queueFailure = Format("status=%u bytes=%u", queue, queued);
        }
        Dword count = 0xFFFFFFFFu;
        const FtStatus list = lib_.listDevices(&count, nullptr, ListNumberOnly);
        const std::string listAnswer = Format("%u/%u", list, count);
        if (listAnswer != "0/1" && listAnswers.find(listAnswer) == std::string::npos)
            listAnswers += listAnswer + ",";
        if ((list != 0 || count == 0) && listDroppedAt < 0)
            listDroppedAt = Ms(t0);
        std::this_thread::sleep_for(20ms);
    }
    Edge("pull-queue", queueFailedAt < 0
                           ? "no failure in 20 s"
                           : Format("%s at-ms=%.0f answers(status/bytes)=%s", queueFailure.c_str(),
                                    queueFailedAt, queueAnswers.c_str()));
    Edge("pull-listing", listDroppedAt < 0 ? "no change in 20 s"
                                           : Format("at-ms=%.0f answers(status/count)=%s",
                                                    listDroppedAt, listAnswers.c_str()));
}

// True while the kernel has an FTDI chip enumerated.
bool ChipEnumerated()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/usb/devices", error)) {
        std::ifstream vendor(entry.path() / "idVendor");
        std::string id;
        if (vendor >> id && id == "0403")
            return true;
    }
    return false;
}

// Times, from the request, when the kernel has the chip again, when the library lists it, and
// when FT_Open takes it; opens are tried from the kernel's enumeration on, as a monitor would.
void Probe::Replug()
{
    Say("plug the cable");
    const auto t0 = Clock::now();
    double enumeratedAt = -1;
    double listedAt = -1;
    FtHandle handle = Sentinel;
    FtStatus status = 0;
    std::string opens;
    int attempts = 0;
    while (Ms(t0) < replugWaitMs_) {
        if (enumeratedAt < 0 && ChipEnumerated())
            enumeratedAt = Ms(t0);
        Dword count = 0;
        if (listedAt < 0 && lib_.listDevices(&count, nullptr, ListNumberOnly) == 0 && count > 0)
            listedAt = Ms(t0);
        if (enumeratedAt >= 0) {
            handle = Sentinel;
            status = lib_.open(0, &handle);
            ++attempts;
            if (status == 0)
                break;
            if (opens.find(Format("%u,", status)) == std::string::npos)
                opens += Format("%u,", status);
        }
        std::this_thread::sleep_for(50ms);
    }
    const double openedAt = status == 0 ? Ms(t0) : -1;
    Edge("replug-enumerated", Format("at-ms=%.0f", enumeratedAt));
    Edge("replug-listed",
         Format("at-ms=%.0f after-enumeration-ms=%.0f", listedAt, listedAt - enumeratedAt));
    Edge("replug-open",
         Format("status=%u attempts=%d failed-with=%s at-ms=%.0f after-enumeration-ms=%.0f", status,
                attempts, opens.empty() ? "none" : opens.c_str(), openedAt,
                openedAt - enumeratedAt));
    if (status != 0)
        return;
    lib_.resetDevice(handle);
    lib_.setTimeouts(handle, 500, 500);
    lib_.purge(handle, 1);
    Edge("replug-identity", Identity(handle));
    Edge("replug-close", Format("status=%u", lib_.close(handle)));
}

void Probe::Main()
{
    const Dword count = Count("count");
    Details("details");
    Describe("description-64", 0, OpenByDescription, 64);
    Describe("description-beyond-count", count, OpenByDescription, 64);
    // QEMU's chip names itself "QEMU USB SERIAL" and no option changes that; its serial number
    // is the host's to choose, so a long one shows how the library fills a caller's buffer.
    Describe("serial-number-long", 0, OpenBySerialNumber, 256);

    FtHandle handle = Sentinel;
    if (Open("open", handle) != 0) {
        Say("the chip does not open; the rest is not measured");
        return;
    }
    FtHandle second = Sentinel;
    Open("open-while-open", second);
    if (second != Sentinel)
        lib_.close(second);
    {
        FtHandle beyond = Sentinel;
        const FtStatus status = lib_.open(static_cast<int>(count), &beyond);
        Edge("open-beyond-count",
             Format("status=%u handle=%s", status, HandleText(beyond).c_str()));
    }
    Edge("reset", Format("status=%u", lib_.resetDevice(handle)));
    Edge("set-timeouts", Format("status=%u", lib_.setTimeouts(handle, 500, 500)));
    Edge("purge-rx", Format("status=%u", lib_.purge(handle, 1)));
    Edge("purge-tx", Format("status=%u", lib_.purge(handle, 2)));
    Edge("identity", Identity(handle));
    {
        Dword read = 0xFFFFFFFFu;
        const auto t0 = Clock::now();
        const FtStatus status = lib_.read(handle, buffer_.data(), 32768, &read);
        Edge("read-timeout-500", Io("read", status, read, 32768, Ms(t0)));
    }
    Edge("close", Format("status=%u", lib_.close(handle)));
    ClosedHandleCalls("closed", handle);

    FtHandle reopened = Sentinel;
    if (Open("reopen", reopened) != 0)
        return;
    Edge("reopen-same-address", reopened == handle ? "yes" : "no");
    handle = reopened;
    lib_.resetDevice(handle);
    lib_.setTimeouts(handle, 3000, 5000);

    Pull(handle);
    {
        std::vector<std::uint8_t> image(32768, 0x5A);
        Dword written = 0xFFFFFFFFu;
        const auto t0 = Clock::now();
        const FtStatus status = lib_.write(handle, image.data(), 32768, &written);
        Edge("pulled-write", Io("write", status, written, 32768, Ms(t0)));
    }
    {
        Dword read = 0xFFFFFFFFu;
        const auto t0 = Clock::now();
        const FtStatus status = lib_.read(handle, buffer_.data(), 32768, &read);
        Edge("pulled-read", Io("read", status, read, 32768, Ms(t0)));
    }
    {
        Dword queued = 0xFFFFFFFFu;
        const FtStatus status = lib_.getQueueStatus(handle, &queued);
        Edge("pulled-queue", Format("status=%u bytes=%u", status, queued));
    }
    Edge("pulled-reset", Format("status=%u", lib_.resetDevice(handle)));
    Edge("pulled-purge", Format("status=%u", lib_.purge(handle, 3)));
    Edge("pulled-set-timeouts", Format("status=%u", lib_.setTimeouts(handle, 500, 500)));
    Count("pulled-count");
    Describe("pulled-description", 0, OpenByDescription, 64);
    FtHandle absent = Sentinel;
    Open("pulled-open", absent);
    Edge("pulled-close", Format("status=%u", lib_.close(handle)));
    Isolated("pulled-close-again", [&] { return Format("status=%u", lib_.close(handle)); });

    Replug();
}

void Probe::ReplugOnly()
{
    Count("count");
    FtHandle handle = Sentinel;
    if (Open("open", handle) != 0)
        return;
    lib_.resetDevice(handle);
    lib_.setTimeouts(handle, 500, 500);
    lib_.purge(handle, 1);
    Edge("identity", Identity(handle));
    Pull(handle);
    Edge("pulled-close", Format("status=%u", lib_.close(handle)));
    replugWaitMs_ = 10000;
    Replug();
}

void Probe::Table() const
{
    std::printf("probe: table\n| Edge | Measured |\n|---|---|\n");
    for (const auto& [name, what] : measured)
        std::printf("| %s | %s |\n", name.c_str(), what.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 || argc == 4 ? argv[2] : "";
    const bool known = mode == "bound" || mode == "main" || mode == "replug";
    if (!known || (argc == 4 && mode != "replug")) {
        std::fprintf(stderr, "usage: %s LIBRARY bound|main|replug [PREFIX]\n", argv[0]);
        return 2;
    }
    if (mode == "replug") {
        if (!dlopen("libusb-1.0.so.0", RTLD_NOW | RTLD_GLOBAL)) {
            Say("the system's libusb-1.0 does not load");
            return 1;
        }
        edgePrefix = argc == 4 ? argv[3] : "system-libusb-";
    }
    Library lib;
    if (!Load(argv[1], lib)) {
        Say("the library lacks a call");
        return 1;
    }
    Dword version = 0;
    const FtStatus status = lib.getLibraryVersion(&version);
    Edge("library-version", Format("status=%u version=0x%08x", status, version));
    Probe probe(lib);
    if (mode == "bound")
        probe.Bound();
    else if (mode == "main")
        probe.Main();
    else
        probe.ReplugOnly();
    probe.Table();
    Say("done");
    return 0;
}
