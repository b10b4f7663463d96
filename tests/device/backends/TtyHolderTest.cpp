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

    // The kernel's serial driver bound to one interface, its port carrying the device number
    // of that real device node.
    void bindPort(const std::string& interfaceFolder, const std::string& tty, const char* node)
    {
        WriteFile(roots.usbDevices / interfaceFolder / tty / "tty" / tty / "dev",
                  DevNumberOf(node) + "\n");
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
    ASSERT_FALSE(DevNumberOf("/dev/null").empty());
    ASSERT_FALSE(DevNumberOf("/dev/zero").empty());

    struct Holder {
        std::string tty;
        int pid;
        std::string command;
    };
    struct Case {
        const char* name;
        std::optional<Holder> expected;
        void (*build)(FakeSystem&);
    };
    const std::vector<Case> cases = {
        {"a terminal program holds the port", Holder{"ttyUSB0", 4242, "minicom"},
         [](FakeSystem& s) {
             s.bindPort("1-2:1.0", "ttyUSB0", "/dev/null");
             s.process(4242, "minicom", "/dev/null");
         }},
        {"the port is bound but nobody has it open", std::nullopt,
         [](FakeSystem& s) {
             s.bindPort("1-2:1.0", "ttyUSB0", "/dev/null");
             s.process(4242, "bash", "/dev/zero");
             s.process(4243, "cat", s.roots.proc / "4242" / "comm");
         }},
        {"no serial driver bound", std::nullopt,
         [](FakeSystem& s) {
             s.plainInterface("1-2:1.0");
             s.process(4242, "minicom", "/dev/null");
         }},
        {"processes we may not look into are skipped", Holder{"ttyUSB0", 4242, "screen"},
         [](FakeSystem& s) {
             s.bindPort("1-2:1.0", "ttyUSB0", "/dev/null");
             s.hiddenProcess(1);
             s.hiddenProcess(99999);
             s.process(4242, "screen", "/dev/null");
         }},
        {"only processes we may not look into", std::nullopt,
         [](FakeSystem& s) {
             s.bindPort("1-2:1.0", "ttyUSB0", "/dev/null");
             s.hiddenProcess(1);
         }},
        {"a descriptor whose target has gone", std::nullopt,
         [](FakeSystem& s) {
             s.bindPort("1-2:1.0", "ttyUSB0", "/dev/null");
             s.process(17, "gone", "/nonexistent/ttyUSB0");
         }},
        {"the held port belongs to another device on a longer port path", std::nullopt,
         [](FakeSystem& s) {
             s.bindPort("1-2:1.0", "ttyUSB0", "/dev/zero");
             s.bindPort("1-20:1.0", "ttyUSB1", "/dev/null");
             s.bindPort("1-2.1:1.0", "ttyUSB2", "/dev/null");
             s.process(4242, "minicom", "/dev/null");
         }},
        {"the held port is the other channel's interface", std::nullopt,
         [](FakeSystem& s) {
             s.bindPort("1-2:1.0", "ttyUSB0", "/dev/zero");
             s.bindPort("1-2:1.1", "ttyUSB1", "/dev/null");
             s.process(4242, "minicom", "/dev/null");
         }},
        {"a second configuration number is still the device's interface",
         Holder{"ttyUSB3", 600, "picocom"},
         [](FakeSystem& s) {
             s.bindPort("1-2:2.0", "ttyUSB3", "/dev/null");
             s.process(600, "picocom", "/dev/null");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        c.build(system);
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
