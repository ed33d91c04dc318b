// Start-up, peak memory and idle CPU of the updater against an empty QMainWindow built the
// same way, both measured from outside as a user meets them; and, as a second reference, the
// start-up and memory of that window with one label and one push button:
// - each program starts in a private mount namespace whose /dev holds 100 device nodes
//   (27 serial ports), so the port poll scans a typical /dev; the machine's /dev is untouched;
// - the release list comes from a loopback server on the port the benchmark build was
//   configured with (TARNVALE_REPOSITORY_URL), as from a repository in reach;
// - "window shown" is the first drawing into the program's first mapped top-level window,
//   seen through the X server's DAMAGE extension, timed from the fork;
// - peak memory is the maximum resident set size that wait4() reports once the program,
//   after a second of running, is ended;
// - idle CPU is the program's CPU clock (clock_getcpuclockid) over 10 s of doing nothing
//   after the list has arrived.
// Each program gets a fresh settings folder (a first start), no session bus and no OpenGL.
// Needs root (for the namespace) and an X server with DAMAGE (Xvfb): scripts/bench.sh.
//
// Usage: bench_window UPDATER FLOOR LABELLED PORT [RUNS]

#include "benchresult.h"
#include "privatedevicefolder.h"
#include "releaseserver.h"
#include "windowwatch.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;
using Clock = WindowWatch::Clock;

constexpr int DefaultRuns = 7;
constexpr int ListReleases = 40;
constexpr auto ShowTimeout = 20s;
constexpr auto SettleTime = 1s; // the list arrives and is shown meanwhile
constexpr auto IdleSettleTime = 2s;
constexpr auto IdleTime = 10s;
constexpr double KbPerMb = 1024.0;

struct Program
{
    std::string label;
    std::string path;
};

struct Run
{
    bool ok = false;
    double mappedMs = 0;
    double shownMs = 0;
    double maxRssMb = 0;
    double idleCpuPercent = 0;
};

// The environment of every run: the bench's own, with private folders, no session bus and
// the X11 platform without OpenGL (as tests/run-with-simulated-device.sh runs it).
std::vector<std::string> runEnvironment(const std::filesystem::path &home,
                                        const std::filesystem::path &cache)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name.rfind("QT_", 0) != 0
            && name != "DBUS_SESSION_BUS_ADDRESS")
            env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
    env.push_back("XDG_CACHE_HOME=" + cache.string());
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("QT_XCB_GL_INTEGRATION=none");
    return env;
}

pid_t launch(const std::string &program, const std::vector<std::string> &env,
             const std::filesystem::path &log)
{
    std::vector<char *> envp;
    for (const std::string &entry : env)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    char *argv[] = { const_cast<char *>(program.c_str()), nullptr };

    std::fflush(stdout); // the child must not write out what the parent buffered
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), STDERR_FILENO) < 0)
        _exit(126);
    if (!enterPrivateDeviceFolder()) {
        std::fprintf(stderr, "private /dev: %s\n", std::strerror(errno));
        _exit(125);
    }
    execve(program.c_str(), argv, envp.data());
    _exit(127);
}

double cpuSeconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

Run runOnce(WindowWatch &watch, const Program &program, const std::filesystem::path &cache,
            bool measureIdle)
{
    Run run;
    char pattern[] = "/tmp/tarnvale-bench-XXXXXX";
    const std::filesystem::path home = mkdtemp(pattern);
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    const std::vector<std::string> env = runEnvironment(home, cache);

    watch.reset();
    const Clock::time_point start = Clock::now();
    const pid_t pid = launch(program.path, env, home / "output.log");
    const WindowWatch::Shown shown = watch.waitForFirstPaint(start, ShowTimeout);
    if (shown.ok) {
        std::this_thread::sleep_for(measureIdle ? IdleSettleTime : SettleTime);
        if (measureIdle) {
            clockid_t cpuClock;
            if (clock_getcpuclockid(pid, &cpuClock) == 0) {
                const double before = cpuSeconds(cpuClock);
                std::this_thread::sleep_for(IdleTime);
                const double used = cpuSeconds(cpuClock) - before;
                run.idleCpuPercent = 100.0 * used / std::chrono::duration<double>(IdleTime).count();
            }
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    const bool endedByUs = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    if (!shown.ok || !endedByUs) {
        std::fprintf(stderr, "%s: window not shown (exit status %d); its output:\n",
                     program.label.c_str(), status);
        std::FILE *output = std::fopen((home / "output.log").c_str(), "r");
        for (int c; output && (c = std::fgetc(output)) != EOF;)
            std::fputc(c, stderr);
        if (output)
            std::fclose(output);
    } else {
        run.ok = true;
        run.mappedMs = shown.mappedMs;
        run.shownMs = shown.paintedMs;
        run.maxRssMb = double(usage.ru_maxrss) / KbPerMb;
    }
    std::filesystem::remove_all(home);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures
{
    double shownMs = 0;
    double maxRssMb = 0;
    double idleCpuPercent = 0;
};
} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s UPDATER FLOOR LABELLED PORT [RUNS]\n", argv[0]);
        return 2;
    }
    // The updater, the floor, and the floor with a label and a button (start-up and memory
    // only: it has no port poll).
    constexpr int ProgramCount = 3;
    constexpr int IdleMeasured = 2;
    const Program programs[ProgramCount]
        = { { "updater", argv[1] }, { "minimal window", argv[2] }, { "labelled window", argv[3] } };
    const int port = std::atoi(argv[4]);
    const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : DefaultRuns;

    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_window needs root for a private /dev\n");
        return 1;
    }
    WindowWatch watch;
    if (!watch.isReady()) {
        std::fprintf(stderr, "bench_window needs an X server with DAMAGE (DISPLAY)\n");
        return 1;
    }
    ReleaseServer repository(static_cast<unsigned short>(port), ListReleases);
    if (!repository.isListening()) {
        std::fprintf(stderr, "bench_window: port %d on 127.0.0.1 is taken\n", port);
        return 1;
    }
    char pattern[] = "/tmp/tarnvale-bench-cache-XXXXXX";
    const std::filesystem::path cache = mkdtemp(pattern);

    std::printf("private /dev: %d nodes, %d serial ports; %d runs each, medians\n",
                privateDeviceNodeCount(), privateSerialPortCount(), runs);
    // One run each first, not counted: font caches and the X server warm up.
    for (const Program &program : programs)
        runOnce(watch, program, cache, false);

    std::vector<double> shown[ProgramCount], rss[ProgramCount];
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < ProgramCount; ++p) {
            const Run run = runOnce(watch, programs[p], cache, false);
            if (!run.ok)
                return 1;
            std::printf("%-15s run %d: mapped %6.1f ms, drawn %6.1f ms, max RSS %6.1f MB\n",
                        programs[p].label.c_str(), i + 1, run.mappedMs, run.shownMs, run.maxRssMb);
            shown[p].push_back(run.shownMs);
            rss[p].push_back(run.maxRssMb);
        }
    }
    Figures figures[ProgramCount];
    for (int p = 0; p < ProgramCount; ++p) {
        figures[p] = { median(shown[p]), median(rss[p]), 0 };
        if (p >= IdleMeasured)
            continue;
        const Run run = runOnce(watch, programs[p], cache, true);
        if (!run.ok)
            return 1;
        std::printf("%-15s idle CPU over 10 s: %.3f %% of one core\n", programs[p].label.c_str(),
                    run.idleCpuPercent);
        figures[p].idleCpuPercent = run.idleCpuPercent;
    }
    std::filesystem::remove_all(cache);
    if (repository.requestsAnswered() == 0) {
        std::fprintf(stderr,
                     "bench_window: the updater never asked for the release list; "
                     "is the build's TARNVALE_REPOSITORY_URL this port?\n");
        return 1;
    }

    printResult("start-up to window shown", figures[0].shownMs, figures[1].shownMs, "ms",
                "ratio<=1.3");
    printResult("peak memory", figures[0].maxRssMb, figures[1].maxRssMb, "MB", "ratio<=1.3");
    printResult("idle CPU, port poll over 100 nodes", figures[0].idleCpuPercent,
                figures[1].idleCpuPercent, "% core", "below=0.5");
    printResult("reference: start-up of a window with a label and a button", figures[2].shownMs,
                figures[1].shownMs, "ms", "reference");
    printResult("reference: peak memory of a window with a label and a button", figures[2].maxRssMb,
                figures[1].maxRssMb, "MB", "reference");
    return 0;
}
