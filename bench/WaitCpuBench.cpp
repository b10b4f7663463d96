// How much processor time the updater burns while it waits: in the pause before an image and
// in an identity capture that is waiting for the device to answer. Both must keep the window
// alive without spinning. Prints the share of one core each wait used.
//
//   cmake --build build --target bench-waits && QT_QPA_PLATFORM=offscreen build/bench/bench-waits
#include "D2XXUnit.h"
#include "Pause.h"
#include "QtMessagePump.h"
#include "ReplyCapture.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::microseconds CpuTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto us = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

// A device that is connected but says nothing, until its cable is pulled after a while.
class SilentDevice : public ftdi::Driver {
public:
    explicit SilentDevice(Clock::duration silence)
        : until(Clock::now() + silence)
    {
    }
    [[nodiscard]] std::string name() const override { return "silent"; }
    ftdi::Status countDevices(std::uint32_t& count) override
    {
        count = 0;
        return ftdi::Ok;
    }
    ftdi::Status describeDevice(std::uint32_t, std::string& description) override
    {
        description.clear();
        return ftdi::Ok;
    }
    ftdi::Status open(int, ftdi::Handle* handle) override
    {
        *handle = this;
        return ftdi::Ok;
    }
    ftdi::Status close(ftdi::Handle) override { return ftdi::Ok; }
    ftdi::Status resetDevice(ftdi::Handle) override { return ftdi::Ok; }
    ftdi::Status purge(ftdi::Handle, std::uint32_t) override { return ftdi::Ok; }
    ftdi::Status setTimeouts(ftdi::Handle, std::uint32_t, std::uint32_t) override
    {
        return ftdi::Ok;
    }
    ftdi::Status getQueueStatus(ftdi::Handle, std::uint32_t* rxBytes) override
    {
        ++queries;
        *rxBytes = 0;
        return Clock::now() < until ? ftdi::Ok : ftdi::IoError;
    }
    ftdi::Status write(ftdi::Handle, const void*, std::uint32_t count,
                       std::uint32_t* written) override
    {
        *written = count;
        return ftdi::Ok;
    }
    ftdi::Status read(ftdi::Handle, void*, std::uint32_t, std::uint32_t* read) override
    {
        *read = 0;
        return ftdi::Ok;
    }
    long queries = 0;

private:
    Clock::time_point until;
};

template <class Wait> void Measure(const char* what, Wait&& wait)
{
    const auto wallStart = Clock::now();
    const auto cpuStart = CpuTime();
    wait();
    const auto wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    const auto cpu = std::chrono::duration<double>(CpuTime() - cpuStart).count();
    std::printf("%-28s wall %6.3f s  cpu %6.3f s  = %5.2f %% of one core\n", what, wall, cpu,
                100.0 * cpu / wall);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QtMessagePump pump;

    Measure("pause before an image", [&] {
        for (int i = 0; i < 3; ++i)
            Delay(ImagePause, pump);
    });

    auto device = std::make_shared<SilentDevice>(std::chrono::seconds(6));
    D2XXUnit::UseDriver(device);
    D2XXUnit::OpenFTDevice();
    const std::string file = (std::filesystem::temp_directory_path() / "bench-capture.tmp");
    Measure("idle identity capture", [&] { ReceiveToFile(file, pump); });
    std::printf("%-28s %ld queue queries\n", "", device->queries);
    std::filesystem::remove(file);
    return 0;
}
