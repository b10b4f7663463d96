// Starts a program on the X display and times it from the start of its process to the mapping
// of its first top-level window, seen from outside so that any program is timed the same way.
// Optionally leaves it alone for a while and reads, from /proc, the processor time it spends
// and its peak memory. With --sim, a headless virerora-sim is started first and the program
// gets --simulator and its socket.
//
//   bench-shown [--sim SIMULATOR] [--settle S] [--hold S] -- PROGRAM [ARGUMENTS...]
//
// Prints one line of name=value pairs.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "bench-shown: %s\n", why.c_str());
    std::exit(1);
}

pid_t Spawn(const std::vector<std::string>& command, posix_spawn_file_actions_t* actions)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        Fail("cannot start " + command[0]);
    return pid;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// utime + stime, in clock ticks; dead threads included, unlike the per-task counters.
long long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        Fail("cannot read /proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int i = 0; fields >> field; ++i) {
        if (i == 11)
            utime = std::stoll(field);
        if (i == 12) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

// Nanoseconds on a processor, summed over the live threads: finer than the clock ticks, which
// cannot tell 0.2 % of a core from nothing over a short hold. Zero when the kernel keeps none.
long long CpuNanoseconds(pid_t pid)
{
    long long total = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        long long onCpu = 0;
        if (in >> onCpu)
            total += onCpu;
    }
    return total;
}

long long PeakKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

// A headless simulator whose standard input stays open until it is stopped.
struct Simulator {
    pid_t pid = 0;
    int input = -1;
    std::string socket;
    std::filesystem::path folder;

    void start(const std::string& executable)
    {
        char pattern[] = "/tmp/bench-shown-XXXXXX";
        if (!mkdtemp(pattern))
            Fail("cannot make a folder");
        folder = pattern;
        socket = (folder / "sim.sock").string();
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            Fail("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid = Spawn(
            {executable, "--headless", "--socket", socket, "--log", (folder / "sim.log").string()},
            &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input = in[1];
        fcntl(input, F_SETFD, FD_CLOEXEC);
        std::string first;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            first += c;
        close(out[0]);
        if (first.rfind("ready", 0) != 0)
            Fail("the simulator did not come up: " + first);
    }

    void stop()
    {
        if (pid == 0)
            return;
        [[maybe_unused]] const auto written = write(input, "quit\n", 5);
        close(input);
        Stop(pid);
        std::filesystem::remove_all(folder);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    double settle = 0;
    double hold = 0;
    std::string simulatorPath;
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            command.assign(argv + i + 1, argv + argc);
            break;
        }
        if (i + 1 >= argc)
            Fail("missing value for " + word);
        if (word == "--settle")
            settle = std::atof(argv[++i]);
        else if (word == "--hold")
            hold = std::atof(argv[++i]);
        else if (word == "--sim")
            simulatorPath = argv[++i];
        else
            Fail("unknown option " + word);
    }
    if (command.empty())
        Fail("usage: bench-shown [--sim SIMULATOR] [--settle S] [--hold S] -- PROGRAM [ARGS...]");

    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x))
        Fail("no X display (DISPLAY is unset or unreachable)");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    // Without a window manager a top-level window is mapped at once, and its mapping is reported
    // to whoever watches the root's children.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); // applied before the start

    Simulator simulator;
    if (!simulatorPath.empty()) {
        simulator.start(simulatorPath);
        command.push_back("--simulator");
        command.push_back(simulator.socket);
    }

    const auto start = Clock::now();
    const pid_t pid = Spawn(command, nullptr);
    xcb_window_t window = 0;
    const auto deadline = start + std::chrono::seconds(30);
    while (window == 0) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == root && !map->override_redirect)
                    window = map->window;
            }
            free(event);
            continue;
        }
        if (xcb_connection_has_error(x))
            Fail("lost the X display");
        if (Clock::now() > deadline || waitpid(pid, nullptr, WNOHANG) == pid) {
            Stop(pid);
            simulator.stop();
            Fail("no window from " + command[0]);
        }
        pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
        poll(&fd, 1, 100);
    }
    const double shownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Less disturbed by other work on the machine than the elapsed time.
    const double shownCpuMs = double(CpuNanoseconds(pid)) / 1e6;
    int width = 0;
    int height = 0;
    if (xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr)) {
        width = geometry->width;
        height = geometry->height;
        free(geometry);
    }
    std::printf("shown_ms=%.1f shown_cpu_ms=%.1f width=%d height=%d", shownMs, shownCpuMs, width,
                height);

    if (hold > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        const long long ticksBefore = CpuTicks(pid);
        const long long nsBefore = CpuNanoseconds(pid);
        const auto from = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(hold));
        const long long ticksAfter = CpuTicks(pid);
        const long long nsAfter = CpuNanoseconds(pid);
        const double wall = std::chrono::duration<double>(Clock::now() - from).count();
        const double tickMs =
            1000.0 * double(ticksAfter - ticksBefore) / double(sysconf(_SC_CLK_TCK));
        std::printf(" idle_s=%.1f idle_ticks_ms_per_s=%.3f idle_sched_ms_per_s=%.4f "
                    "peak_kib=%lld",
                    wall, tickMs / wall, double(nsAfter - nsBefore) / 1e6 / wall, PeakKiB(pid));
    } else {
        std::printf(" peak_kib=%lld", PeakKiB(pid));
    }
    std::printf("\n");
    std::fflush(stdout);
    Stop(pid);
    simulator.stop();
    xcb_disconnect(x);
    return 0;
}
