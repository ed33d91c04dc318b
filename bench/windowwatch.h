#pragma once

#include <chrono>
#include <cstdint>
#include <map>

struct xcb_connection_t;

// Watches an X server from outside for the first top-level window that a program maps, and
// for the first time the program draws into it (DAMAGE extension): the moment a user sees
// the window. Needs no help from the program; one program at a time.
class WindowWatch
{
public:
    using Clock = std::chrono::steady_clock;

    WindowWatch(); // connects to $DISPLAY
    ~WindowWatch();
    WindowWatch(const WindowWatch &) = delete;
    WindowWatch &operator=(const WindowWatch &) = delete;

    bool isReady() const { return ready; }

    struct Shown
    {
        bool ok = false;
        double mappedMs = 0; // since the start given
        double paintedMs = 0;
    };
    // Forgets the windows seen so far; call right before starting the program.
    void reset();
    // Waits for a window created since reset() to be mapped and then painted.
    Shown waitForFirstPaint(Clock::time_point start, std::chrono::milliseconds timeout);

private:
    bool nextEvent(Clock::time_point deadline, void **event);

    xcb_connection_t *connection = nullptr;
    uint32_t root = 0;
    uint8_t damageNotifyType = 0;
    bool ready = false;
    std::map<uint32_t, uint32_t> damageOfWindow;
};
