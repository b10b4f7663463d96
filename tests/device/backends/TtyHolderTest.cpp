// Who holds the serial port of a USB interface, found in a sysfs and a /proc built in a scratch
// folder: the port's dev file carries the device number of a real character device, and a
// fake process's descriptor is a symbolic link to that device, so stat() sees what it would
// see on a live system.
#include "backends/LibftdiDriver.h"

#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ftdi::libftdi::FindTtyHolder;

std::string DevNumberOf(const char* node)
{
    struct stat info {};
    if (::stat(node, &info) != 0 || !S_ISCHR(info.st_mode))
        return {};
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
}

void WriteFile(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

class FakeSystem {
public:
    FakeSystem()
    {
        fs::create_directories(roots.usbDevices);
        fs::create_directories(roots.proc);
    }

    // The kernel's serial driver bound to one interface, its port carrying that device number.
    void bindPort(const std::string& interfaceFolder, const std::string& tty,
                  const std::string& devNumber)
    {
        WriteFile(roots.usbDevices / interfaceFolder / tty / "tty" / tty / "dev", devNumber + "\n");
    }
    // A USB interface with no serial driver bound (ftdi_sio not loaded, or detached).
    void plainInterface(const std::string& interfaceFolder)
    {
        WriteFile(roots.usbDevices / interfaceFolder / "bInterfaceNumber", "00\n");
    }
    // A process whose descriptor 3 leads to target.
    void process(int pid, const std::string& command, const fs::path& target)
    {
        const fs::path folder = roots.proc / std::to_string(pid);
        WriteFile(folder / "comm", command + "\n");
        fs::create_directories(folder / "fd");
        fs::create_symlink(target, folder / "fd" / "3");
    }
    // A process whose descriptors cannot be listed, as another user's are to us.
    void hiddenProcess(int pid)
    {
        WriteFile(roots.proc / std::to_string(pid) / "comm", "other\n");
        // Running as root no permission keeps us out, so a file stands where the folder was.
        WriteFile(roots.proc / std::to_string(pid) / "fd", "");
    }

    ScratchDirectory scratch;
    ftdi::SystemRoots roots{scratch.location() / "sys", scratch.location() / "proc"};
};

TEST(TtyHolder, findsTheProcessThatHoldsTheInterfacesPort)
{
    const std::string null = DevNumberOf("/dev/null");
    const std::string zero = DevNumberOf("/dev/zero");
    ASSERT_FALSE(null.empty());
    ASSERT_FALSE(zero.empty());

    struct Holder {
        std::string tty;
        int pid;
        std::string command;
    };
    struct Case {
        const char* name;
        void (*build)(FakeSystem&, const std::string& null, const std::string& zero);
        std::optional<Holder> expected;
    };
    const std::vector<Case> cases = {
        {"a terminal program holds the port",
         [](FakeSystem& s, const std::string& null, const std::string&) {
             s.bindPort("1-2:1.0", "ttyUSB0", null);
             s.process(4242, "minicom", "/dev/null");
         },
         Holder{"ttyUSB0", 4242, "minicom"}},
        {"the port is bound but nobody has it open",
         [](FakeSystem& s, const std::string& null, const std::string&) {
             s.bindPort("1-2:1.0", "ttyUSB0", null);
             s.process(4242, "bash", "/dev/zero");
             s.process(4243, "cat", s.roots.proc / "4242" / "comm");
         },
         std::nullopt},
        {"no serial driver bound",
         [](FakeSystem& s, const std::string&, const std::string&) {
             s.plainInterface("1-2:1.0");
             s.process(4242, "minicom", "/dev/null");
         },
         std::nullopt},
        {"processes we may not look into are skipped",
         [](FakeSystem& s, const std::string& null, const std::string&) {
             s.bindPort("1-2:1.0", "ttyUSB0", null);
             s.hiddenProcess(1);
             s.hiddenProcess(99999);
             s.process(4242, "screen", "/dev/null");
         },
         Holder{"ttyUSB0", 4242, "screen"}},
        {"only processes we may not look into",
         [](FakeSystem& s, const std::string& null, const std::string&) {
             s.bindPort("1-2:1.0", "ttyUSB0", null);
             s.hiddenProcess(1);
         },
         std::nullopt},
        {"a descriptor whose target has gone",
         [](FakeSystem& s, const std::string& null, const std::string&) {
             s.bindPort("1-2:1.0", "ttyUSB0", null);
             s.process(17, "gone", "/nonexistent/ttyUSB0");
         },
         std::nullopt},
        {"the held port belongs to another device on a longer port path",
         [](FakeSystem& s, const std::string& null, const std::string& zero) {
             s.bindPort("1-2:1.0", "ttyUSB0", zero);
             s.bindPort("1-20:1.0", "ttyUSB1", null);
             s.bindPort("1-2.1:1.0", "ttyUSB2", null);
             s.process(4242, "minicom", "/dev/null");
         },
         std::nullopt},
        {"the held port is the other channel's interface",
         [](FakeSystem& s, const std::string& null, const std::string& zero) {
             s.bindPort("1-2:1.0", "ttyUSB0", zero);
             s.bindPort("1-2:1.1", "ttyUSB1", null);
             s.process(4242, "minicom", "/dev/null");
         },
         std::nullopt},
        {"a second configuration number is still the device's interface",
         [](FakeSystem& s, const std::string& null, const std::string&) {
             s.bindPort("1-2:2.0", "ttyUSB3", null);
             s.process(600, "picocom", "/dev/null");
         },
         Holder{"ttyUSB3", 600, "picocom"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        c.build(system, null, zero);
        const auto holder = FindTtyHolder("1-2", 0, system.roots);
        ASSERT_EQ(holder.has_value(), c.expected.has_value())
            << (holder ? holder->tty + " held by " + std::to_string(holder->pid) : "");
        if (holder) {
            EXPECT_EQ(holder->tty, c.expected->tty);
            EXPECT_EQ(holder->pid, c.expected->pid);
            EXPECT_EQ(holder->command, c.expected->command);
        }
    }
}

TEST(TtyHolder, findsNothingWhereThereIsNoSysfsOrProc)
{
    ScratchDirectory scratch;
    const ftdi::SystemRoots missing{scratch.location() / "no-sys", scratch.location() / "no-proc"};
    EXPECT_FALSE(FindTtyHolder("1-2", 0, missing).has_value());
}

} // namespace
