#include "windowwatch.h"

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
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

WindowWatch::Shown WindowWatch::waitForFirstPaint(Clock::time_point start,
                                                  std::chrono::milliseconds timeout)
{
    Shown shown;
    uint32_t mapped = 0;
    const Clock::time_point deadline = start + timeout;
    void *raw = nullptr;
    while (nextEvent(deadline, &raw)) {
        auto *event = static_cast<xcb_generic_event_t *>(raw);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
            if (created->parent == root) {
                // Report only the step from no damage to some: one event per window.
                const uint32_t damage = xcb_generate_id(connection);
                xcb_damage_create(connection, damage, created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                damageOfWindow[created->window] = damage;
            }
        } else if (type == XCB_MAP_NOTIFY && !mapped) {
            auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (damageOfWindow.count(map->window)) {
                mapped = map->window;
                shown.mappedMs = msSince(start);
            }
        } else if (type == damageNotifyType) {
            auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            if (mapped && notify->drawable == mapped) {
                shown.paintedMs = msSince(start);
                shown.ok = true;
                free(event);
                return shown;
            }
            // Drawing before the map is not seen by anyone: wait for the next.
            const auto known = damageOfWindow.find(notify->drawable);
            if (known != damageOfWindow.end())
                xcb_damage_subtract(connection, known->second, XCB_NONE, XCB_NONE);
        }
        free(event);
    }
    return shown;
}
