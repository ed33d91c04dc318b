#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

struct xcb_connection_t;

// Watches an X server from outside for the first top-level window that a program maps, for
// the first time the program draws into it (DAMAGE extension), and for the first frame in
// which given parts of the window show text: the moments a user sees the window and can act
// in it. Needs no help from the program; one program at a time.
class WindowWatch
{
public:
    using Clock = std::chrono::steady_clock;

    // A part of the window, in window coordinates, that shows text once the window is usable.
    struct Area
    {
        int16_t x;
        int16_t y;
        uint16_t width;
        uint16_t height;
    };

    WindowWatch(); // connects to $DISPLAY
    ~WindowWatch();
    WindowWatch(const WindowWatch &) = delete;
    WindowWatch &operator=(const WindowWatch &) = delete;

    bool isReady() const { return ready; }

    struct Frames
    {
        bool ok = false;
        double mappedMs = 0; // since the start given
        double firstMs = 0; // the first drawing into the mapped window
        double completeMs = 0; // the first frame in which every area shows text
    };
    // Forgets the windows seen so far; call right before starting the program.
    void reset();
    // Waits for a window created since reset() to be mapped, painted, and painted with text in
    // every one of the areas (with no areas, the first painting is the complete frame).
    Frames waitForFrames(Clock::time_point start, std::chrono::milliseconds timeout,
                         const std::vector<Area> &areas);

private:
    bool nextEvent(Clock::time_point deadline, void **event);
    bool showsText(uint32_t window, const Area &area);

    xcb_connection_t *connection = nullptr;
    uint32_t root = 0;
    uint8_t damageNotifyType = 0;
    bool ready = false;
    std::map<uint32_t, uint32_t> damageOfWindow;
};
