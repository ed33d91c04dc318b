// Start-up, peak memory and idle CPU of the updater as a user meets them, measured from
// outside against a floor and a peer in the same run:
// - the floor is a QMainWindow with one label and one push button, built and linked as the
//   updater is (labelled_window); the same window empty (minimal_window) is a reference row;
// - idle CPU has its own floor: the labelled window woken every 250 ms by a timer that does
//   nothing (ticking_window), the pace of the updater's port poll;
// - the peer is cutecom, a Qt 5 serial terminal, run from the system as it is;
// - each program starts in a private mount namespace whose /dev holds 100 device nodes
//   (27 serial ports), so a port scan sees a typical /dev; the machine's /dev is untouched;
// - the release list comes from a loopback server on the port the benchmark build was
//   configured with (TARNVALE_REPOSITORY_URL), as from a repository in reach;
// - "first frame" is the first drawing into the program's first mapped top-level window,
//   seen through the X server's DAMAGE extension, timed from the fork; "usable" is the first
//   frame in which the release list shows its first row and the port chooser a port, read
//   from the window's pixels at every drawing; cutecom's complete frame is the first in which
//   its device chooser shows a port;
// - peak memory is the maximum resident set size that wait4() reports once the program,
//   after a second of running, is ended;
// - idle CPU is the program's CPU clock (clock_getcpuclockid), all its threads, over 10 s of
//   doing nothing after the window is usable, with 100 and with 10,000 device nodes (the
//   crowded /dev adds loop devices); the median of 3 runs each.
// The programs run in turn, round after round; the ratios are taken within each round and
// their median is reported. Each run gets a fresh settings folder (a first start), no session
// bus and no OpenGL. Needs root (for the namespace) and an X server with DAMAGE (Xvfb):
// scripts/bench.sh.
//
// Usage: bench_window UPDATER LABELLED TICKING EMPTY PEER PORT [RUNS]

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
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;
using Clock = WindowWatch::Clock;
using Area = WindowWatch::Area;

constexpr int DefaultRuns = 9;
constexpr int ListReleases = 40;
constexpr int CrowdedDeviceNodes = 10000;
constexpr auto ShowTimeout = 20s;
constexpr auto SettleTime = 1s; // peak memory includes a second of running
constexpr auto IdleSettleTime = 2s;
constexpr auto IdleTime = 10s;
constexpr int IdleRounds = 3;
constexpr double KbPerMb = 1024.0;

// Where the windows show the text that makes them usable, at the size they open with under
// Xvfb without a window manager (the updater 372 x 323, cutecom 678 wide): the title of the
// first release row, the port chooser's text (left of its arrow), and cutecom's device chooser.
const std::vector<Area> UpdaterUsable = { { 12, 13, 98, 18 }, { 14, 268, 96, 17 } };
const std::vector<Area> PeerComplete = { { 155, 35, 75, 17 } };

struct Program
{
    std::string label;
    std::string path;
    std::vector<Area> completeWhen; // none: the first frame is complete
};

struct Run
{
    bool ok = false;
    double firstMs = 0;
    double completeMs = 0;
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
             const std::filesystem::path &log, int deviceNodes)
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
    if (!enterPrivateDeviceFolder(deviceNodes)) {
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
            int deviceNodes, bool measureIdle)
{
    Run run;
    char pattern[] = "/tmp/tarnvale-bench-XXXXXX";
    const std::filesystem::path home = mkdtemp(pattern);
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    const std::vector<std::string> env = runEnvironment(home, cache);

    watch.reset();
    const Clock::time_point start = Clock::now();
    const pid_t pid = launch(program.path, env, home / "output.log", deviceNodes);
    const WindowWatch::Frames frames
        = watch.waitForFrames(start, ShowTimeout, program.completeWhen);
    if (frames.ok) {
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
    if (!frames.ok || !endedByUs) {
        std::fprintf(stderr,
                     "%s: window not complete (first frame %s, exit status %d); "
                     "its output:\n",
                     program.label.c_str(), frames.firstMs > 0 ? "seen" : "not seen", status);
        std::FILE *output = std::fopen((home / "output.log").c_str(), "r");
        for (int c; output && (c = std::fgetc(output)) != EOF;)
            std::fputc(c, stderr);
        if (output)
            std::fclose(output);
    } else {
        run.ok = true;
        run.firstMs = frames.firstMs;
        run.completeMs = frames.completeMs;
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

// One figure of every round: the program's own and the one it is held against.
struct Series
{
    std::vector<double> measured;
    std::vector<double> against;

    void add(double value, double other)
    {
        measured.push_back(value);
        against.push_back(other);
    }
    void print(const char *figure, const char *unit, const char *goal) const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < measured.size(); ++i)
            ratios.push_back(measured[i] / against[i]);
        printResult(figure, median(measured), median(against), unit, goal, median(ratios));
    }
};

// The ticking window runs for idle CPU only: its start-up is the labelled window's.
enum ProgramIndex { Updater, Labelled, Empty, Peer, Ticking, ProgramCount };
constexpr int RoundPrograms = Ticking;
} // namespace

int main(int argc, char **argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s UPDATER LABELLED TICKING EMPTY PEER PORT [RUNS]\n",
                     argv[0]);
        return 2;
    }
    const Program programs[ProgramCount] = { { "updater", argv[1], UpdaterUsable },
                                             { "labelled window", argv[2], {} },
                                             { "empty window", argv[4], {} },
                                             { "cutecom", argv[5], PeerComplete },
                                             { "ticking window", argv[3], {} } };
    const int port = std::atoi(argv[6]);
    const int runs = argc > 7 ? std::max(1, std::atoi(argv[7])) : DefaultRuns;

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
    const int typicalNodes = privateDeviceNodeCount();

    std::printf("private /dev: %d nodes, %d serial ports; %d rounds, medians\n", typicalNodes,
                privateSerialPortCount(), runs);
    // One run each first, not counted: font caches and the X server warm up.
    for (int p = 0; p < RoundPrograms; ++p)
        runOnce(watch, programs[p], cache, typicalNodes, false);

    Series usable, usableAgainstPeer, firstFrame, memory, memoryAgainstPeer, emptyStart,
        emptyMemory;
    for (int i = 0; i < runs; ++i) {
        Run round[RoundPrograms];
        for (int p = 0; p < RoundPrograms; ++p) {
            round[p] = runOnce(watch, programs[p], cache, typicalNodes, false);
            if (!round[p].ok)
                return 1;
            std::printf("%-15s round %d: first frame %6.1f ms, complete %6.1f ms, "
                        "max RSS %6.1f MB\n",
                        programs[p].label.c_str(), i + 1, round[p].firstMs, round[p].completeMs,
                        round[p].maxRssMb);
        }
        const Run &updater = round[Updater], &floor = round[Labelled], &peer = round[Peer];
        usable.add(updater.completeMs, floor.completeMs);
        usableAgainstPeer.add(updater.completeMs, peer.completeMs);
        firstFrame.add(updater.firstMs, floor.completeMs);
        memory.add(updater.maxRssMb, floor.maxRssMb);
        memoryAgainstPeer.add(updater.maxRssMb, peer.maxRssMb);
        emptyStart.add(round[Empty].completeMs, floor.completeMs);
        emptyMemory.add(round[Empty].maxRssMb, floor.maxRssMb);
    }

    // Idle CPU: the updater over a typical and a crowded /dev, its floor over a typical one,
    // in turn, round after round.
    struct IdleRun
    {
        ProgramIndex program;
        int nodes;
    };
    const IdleRun idleRuns[]
        = { { Updater, typicalNodes }, { Updater, CrowdedDeviceNodes }, { Ticking, typicalNodes } };
    std::vector<double> idleRounds[std::size(idleRuns)];
    for (int round = 1; round <= IdleRounds; ++round) {
        for (size_t i = 0; i < std::size(idleRuns); ++i) {
            const Program &program = programs[idleRuns[i].program];
            const Run run = runOnce(watch, program, cache, idleRuns[i].nodes, true);
            if (!run.ok)
                return 1;
            std::printf("%-15s round %d: idle CPU over 10 s, %5d nodes: %.3f %% of one core\n",
                        program.label.c_str(), round, idleRuns[i].nodes, run.idleCpuPercent);
            idleRounds[i].push_back(run.idleCpuPercent);
        }
    }
    double idle[std::size(idleRuns)];
    for (size_t i = 0; i < std::size(idleRuns); ++i)
        idle[i] = median(idleRounds[i]);
    std::filesystem::remove_all(cache);
    if (repository.requestsAnswered() == 0) {
        std::fprintf(stderr,
                     "bench_window: the updater never asked for the release list; "
                     "is the build's TARNVALE_REPOSITORY_URL this port?\n");
        return 1;
    }

    usable.print("start-up to a usable window (release rows and a port shown)", "ms",
                 "ratio<=1.35");
    usableAgainstPeer.print("start-up to a usable window, against cutecom's complete frame", "ms",
                            "peer<1.0");
    firstFrame.print("reference: start-up to the updater's first frame", "ms", "reference");
    memory.print("peak memory", "MB", "ratio<=1.25");
    memoryAgainstPeer.print("peak memory, against cutecom", "MB", "peer<=1.0");
    printResult("idle CPU, port scan over 100 nodes", idle[0], idle[2], "% core", "below=0.2");
    printResult("idle CPU, port scan over 10,000 nodes", idle[1], idle[2], "% core", "below=2");
    emptyStart.print("reference: start-up of the empty window", "ms", "reference");
    emptyMemory.print("reference: peak memory of the empty window", "MB", "reference");
    return 0;
}
