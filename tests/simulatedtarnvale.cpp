// A simulated tarnvale as a program of its own, for trying the updater by hand:
//   simulated-tarnvale FOLDER NODE
// puts NODE into FOLDER, answers queries with a typical reply and stays until SIGINT/SIGTERM.

#include "simulateddevice.h"

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER NODE\n", argv[0]);
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SimulatedDevice device(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[1]));
    if (!device.isReady()) {
        std::fprintf(stderr, "could not create %s/%s\n", argv[1], argv[2]);
        return 1;
    }
    std::printf("simulated tarnvale at %s/%s\n", argv[1], argv[2]);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::printf("queries answered: %d\n", device.queriesReceived());
    return 0;
}
