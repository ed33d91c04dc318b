#include "windowwatch.h"

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// Text is dark on a light ground in all the windows measured: a pixel darker than this (of
// 255) counts as ink. Disabled, greyed text stays above it, as it is no use yet.
constexpr unsigned InkLuma = 100;
// Enough dark pixels for a few characters, so that a frame border or a stray line is no text.
constexpr int MinInkPixels = 20;
constexpr int BytesPerPixel = 4; // depth 24 comes as 32 bits a pixel, blue first

double msSince(WindowWatch::Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(WindowWatch::Clock::now() - start).count();
}
} // namespace

WindowWatch::WindowWatch()
{
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return;
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!damage || !damage->present)
        return;
    free(xcb_damage_query_version_reply(
        connection,
        xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    damageNotifyType = damage->first_event + XCB_DAMAGE_NOTIFY;

    // Top-level windows are the root's children: their creation and mapping show here.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    ready = true;
}

WindowWatch::~WindowWatch()
{
    if (connection)
        xcb_disconnect(connection);
}

void WindowWatch::reset()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
        free(event);
    // The windows are gone with their program, and their damage objects with them.
    damageOfWindow.clear();
}

bool WindowWatch::nextEvent(Clock::time_point deadline, void **event)
{
    for (;;) {
        xcb_flush(connection);
        if ((*event = xcb_poll_for_event(connection)))
            return true;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(connection))
            return false;
        pollfd readable { xcb_get_file_descriptor(connection), POLLIN, 0 };
        poll(&readable, 1, int(left.count()) + 1);
    }
}

bool WindowWatch::showsText(uint32_t window, const Area &area)
{
    xcb_get_image_reply_t *image
        = xcb_get_image_reply(connection,
                              xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, area.x,
                                            area.y, area.width, area.height, ~0u),
                              nullptr);
    if (!image)
        return false;
    if (image->depth != 24) {
        free(image);
        return false;
    }
    const uint8_t *pixel = xcb_get_image_data(image);
    const int pixels = xcb_get_image_data_length(image) / BytesPerPixel;
    int ink = 0;
    for (int i = 0; i < pixels; ++i, pixel += BytesPerPixel) {
        // Rec. 601 luma in integers: 0.299 R + 0.587 G + 0.114 B.
        const unsigned luma = (299u * pixel[2] + 587u * pixel[1] + 114u * pixel[0]) / 1000u;
        ink += luma < InkLuma ? 1 : 0;
    }
    free(image);
    return ink >= MinInkPixels;
}

WindowWatch::Frames WindowWatch::waitForFrames(Clock::time_point start,
                                               std::chrono::milliseconds timeout,
                                               const std::vector<Area> &areas)
{
    Frames frames;
    uint32_t mapped = 0;
    bool painted = false;
    const Clock::time_point deadline = start + timeout;
    void *raw = nullptr;
    while (nextEvent(deadline, &raw)) {
        auto *event = static_cast<xcb_generic_event_t *>(raw);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
            if (created->parent == root) {
                // Report only the step from no damage to some: one event per window until
                // the damage is taken away again.
                const uint32_t damage = xcb_generate_id(connection);
                xcb_damage_create(connection, damage, created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                damageOfWindow[created->window] = damage;
            }
        } else if (type == XCB_MAP_NOTIFY && !mapped) {
            auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (damageOfWindow.count(map->window)) {
                mapped = map->window;
                frames.mappedMs = msSince(start);
            }
        } else if (type == damageNotifyType) {
            auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            const double now = msSince(start);
            // Taken away before the window is read: drawing after this reports anew.
            const auto known = damageOfWindow.find(notify->drawable);
            if (known != damageOfWindow.end())
                xcb_damage_subtract(connection, known->second, XCB_NONE, XCB_NONE);
            // Drawing before the map is not seen by anyone: wait for the next.
            if (mapped && notify->drawable == mapped) {
                if (!painted) {
                    painted = true;
                    frames.firstMs = now;
                }
                bool complete = true;
                for (const Area &area : areas)
                    complete = complete && showsText(mapped, area);
                if (complete) {
                    frames.completeMs = now;
                    frames.ok = true;
                    free(event);
                    return frames;
                }
            }
        }
        free(event);
    }
    return frames;
}
