#pragma once

#include <atomic>
#include <string>
#include <thread>

// A loopback HTTP server that answers every request with a release list of the given
// number of releases, so that the program under test starts as it would with its
// repository in reach. Runs on a thread of its own until destroyed.
class ReleaseServer
{
public:
    ReleaseServer(unsigned short port, int releases);
    ~ReleaseServer();
    ReleaseServer(const ReleaseServer &) = delete;
    ReleaseServer &operator=(const ReleaseServer &) = delete;

    bool isListening() const { return listener >= 0; }
    int requestsAnswered() const { return answered; }

private:
    void serve();

    std::string response;
    int listener = -1;
    std::atomic<bool> stopping { false };
    std::atomic<int> answered { 0 };
    std::thread thread;
};

// A release list document of the given number of releases, one in ten a beta.
std::string releaseListDocument(int releases);
