// A complete update of the simulated device by the real window: from the press of UPDATE to the
// start frame read by the simulator, beside the floor of two image pauses, and the processor
// share of this process (the updater) meanwhile. The simulator's clock is tied to ours by one
// command round trip just before the press.
//
//   bench-update [RUNS] [--record]
//
// --record: as the program runs, with the run's record: every trace line kept in memory, the
// history written. Prints one line of name=value pairs per run.
#include "CommandFrame.h"
#include "D2XXUnit.h"
#include "ErrorBoxes.h"
#include "FlUpdate.h"
#include "HeadlessSimulator.h"
#include "Logging.h"
#include "Pause.h"
#include "RunRecord.h"
#include "SimulatorDriver.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point Origin = Clock::now();

double Now()
{
    return std::chrono::duration<double>(Clock::now() - Origin).count();
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Simulator time of the last event with this text.
std::optional<double> EventTime(const QString& log, const std::string& text)
{
    std::ifstream in(log.toStdString());
    std::optional<double> at;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        double time = 0;
        std::string tag;
        words >> time >> tag;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (tag == "EV" && rest == text)
            at = time;
    }
    return at;
}

// Simulator time at which the last byte of this frame arrived, looking after `after` only.
std::optional<double> ArrivalOfFrame(const QString& log, double after, const CommandFrame& frame)
{
    std::ifstream in(log.toStdString());
    std::vector<std::uint8_t> stream;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        double time = 0;
        std::string tag;
        std::size_t count = 0;
        std::string hex;
        words >> time >> tag >> count >> hex;
        if (tag != "RX" || time < after)
            continue;
        const std::vector<std::uint8_t> bytes = FromHex(hex);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        if (stream.size() >= frame.size() &&
            std::search(stream.begin(), stream.end(), frame.begin(), frame.end()) != stream.end())
            return time;
    }
    return std::nullopt;
}

bool RunOnce(int run, record::RunRecord* record)
{
    QTemporaryDir folder;
    HeadlessSimulator simulator;
    simulator.start(QStringLiteral(VIRERORA_SIM_PATH), folder.path().toStdString(),
                    QStringList{"--auto"});
    if (!simulator.started()) {
        std::fprintf(stderr, "the simulator did not come up: %s\n", qPrintable(simulator.ready));
        return false;
    }
    std::vector<std::string> boxes;
    D2XXUnit::ResetState();
    D2XXUnit::UseDriver(std::make_shared<ftdi::SimulatorDriver>(
        cable::ParseAddress(simulator.socket.toStdString(), cable::AddressUse::Connect)
            .address.value()));
    D2XXUnit::SetErrorBoxPresenter([&](const std::string& text) { boxes.push_back(text); });
    ErrorBoxes::SetUnhandledPresenter(
        [&](const QString&, const QString& text) { boxes.push_back(text.toStdString()); });

    bool ok = false;
    {
        TForm1 form;
        form.UseRecord(record);
        form.show();
        // The window's own button, found by its design name.
        auto* goButton = form.findChild<QPushButton*>(QStringLiteral("GoBtn"));
        QCoreApplication::processEvents();
        form.Timer1Timer();                     // the monitor takes the device over
        for (int press = 0; press < 5; ++press) // up to the last warning, then UPDATE shows
            goButton->click();

        // Ties the simulator's clock to ours: its event lies between the two readings.
        simulator.command(QStringLiteral("set auto off"));
        const double asked = Now();
        simulator.command(QStringLiteral("set auto on"));
        const double answered = Now();
        const std::optional<double> event = EventTime(simulator.log, "auto on");

        const double cpuBefore = CpuSeconds();
        const double pressed = Now();
        goButton->click(); // UPDATE; returns once the start frame is written
        const double returned = Now();
        const double cpu = CpuSeconds() - cpuBefore;

        std::optional<double> startFrame;
        for (int i = 0; i < 50 && !startFrame && event; ++i) {
            startFrame =
                ArrivalOfFrame(simulator.log, *event, MakeCommandFrame(CmdStartUpdate, 0, 0));
            if (!startFrame)
                RunFor(20);
        }
        ok = event && startFrame && form.step() == WizardStep::RemoveCable && boxes.empty();
        if (!ok) {
            std::fprintf(stderr, "run %d: the update did not complete (step %d, %zu boxes)\n", run,
                         int(form.step()), boxes.size());
        } else {
            const double offset = *event - (asked + answered) / 2;
            const double update = (*startFrame - offset) - pressed;
            const double floor = 2 * std::chrono::duration<double>(ImagePause).count();
            std::printf("update_s=%.4f floor_s=%.4f over_ms=%.1f clock_tie_ms=%.1f "
                        "cpu_s=%.4f press_s=%.4f cpu_percent=%.3f peak_kib=%ld\n",
                        update, floor, 1000 * (update - floor), 1000 * (answered - asked) / 2, cpu,
                        returned - pressed, 100 * cpu / (returned - pressed), PeakKiB());
            std::fflush(stdout);
        }
    }
    D2XXUnit::UseDriver(nullptr);
    D2XXUnit::SetErrorBoxPresenter({});
    ErrorBoxes::SetUnhandledPresenter({});
    simulator.quit();
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int runs = arguments.size() > 1 ? std::max(1, arguments[1].toInt()) : 1;
    QTemporaryDir dataFolder;
    std::optional<record::RunRecord> record;
    if (arguments.contains(QStringLiteral("--record")))
        record.emplace(dataFolder.path());
    // As the program does, so QT_LOGGING_RULES reaches the device link too.
    RouteDeviceTrace(record ? &*record : nullptr);
    bool ok = true;
    for (int run = 0; run < runs; ++run)
        ok = RunOnce(run, record ? &*record : nullptr) && ok;
    RouteDeviceTrace();
    return ok ? 0 : 1;
}
