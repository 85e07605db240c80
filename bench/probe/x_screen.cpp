#include "bench/probe/x_screen.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace probe {

namespace {} // namespace

XScreen::XScreen() {
    int screenNumber = 0;
    conn_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(conn_)) {
        xcb_disconnect(conn_);
        throw std::runtime_error("cannot connect to the X display");
    }
    // The programs the probe starts must not inherit its connection.
    fcntl(xcb_get_file_descriptor(conn_), F_SETFD, FD_CLOEXEC);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    root_ = it.data->root;
    bounds_ = {0, 0, it.data->width_in_pixels, it.data->height_in_pixels};

    xcb_shm_query_version_reply_t* shmVersion =
        xcb_shm_query_version_reply(conn_, xcb_shm_query_version(conn_), nullptr);
    if (shmVersion == nullptr) {
        throw std::runtime_error("the X server has no MIT-SHM");
    }
    std::free(shmVersion);
    // Room for the whole screen at 32 bits per pixel.
    shmSize_ = static_cast<std::size_t>(bounds_.width) * bounds_.height * 4;
    shmId_ = shmget(IPC_PRIVATE, shmSize_, IPC_CREAT | 0600);
    if (shmId_ < 0) {
        throw std::runtime_error("shmget failed");
    }
    void* mapped = shmat(shmId_, nullptr, 0);
    if (mapped == reinterpret_cast<void*>(-1)) {
        shmctl(shmId_, IPC_RMID, nullptr);
        throw std::runtime_error("shmat failed");
    }
    shm_ = static_cast<std::uint8_t*>(mapped);
    segment_ = xcb_generate_id(conn_);
    xcb_generic_error_t* error =
        xcb_request_check(conn_, xcb_shm_attach_checked(conn_, segment_, shmId_, 0));
    // Marked for removal now: it goes when both sides have detached.
    shmctl(shmId_, IPC_RMID, nullptr);
    if (error != nullptr) {
        std::free(error);
        throw std::runtime_error("cannot share memory with the X server");
    }

    xcb_test_get_version_reply_t* testVersion =
        xcb_test_get_version_reply(conn_, xcb_test_get_version(conn_, 2, 1), nullptr);
    if (testVersion == nullptr) {
        throw std::runtime_error("the X server has no XTEST");
    }
    std::free(testVersion);
}

XScreen::~XScreen() {
    xcb_shm_detach(conn_, segment_);
    xcb_flush(conn_);
    shmdt(shm_);
    xcb_disconnect(conn_);
}

void XScreen::WatchMaps() {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
    Sync();
}

bool XScreen::WaitForMap(int timeoutMs, std::uint32_t& window, Rect& place) {
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            if (mapped) {
                window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            }
            std::free(event);
            if (!mapped) {
                continue;
            }
            xcb_get_geometry_reply_t* g =
                xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
            if (g == nullptr) {
                continue; // gone again already
            }
            place = {g->x + g->border_width, g->y + g->border_width, g->width, g->height};
            std::free(g);
            return true;
        }
        if (xcb_connection_has_error(conn_)) {
            throw std::runtime_error("lost the X display");
        }
        pollfd pfd{xcb_get_file_descriptor(conn_), POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) <= 0) {
            return false;
        }
    }
}

const std::uint8_t* XScreen::Capture(const Rect& area, std::size_t& bytes) {
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        conn_,
        xcb_shm_get_image(conn_, root_, static_cast<std::int16_t>(area.x),
                          static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                          static_cast<std::uint16_t>(area.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          segment_, 0),
        nullptr);
    if (reply == nullptr) {
        throw std::runtime_error("cannot read the screen's pixels");
    }
    bytes = reply->size < shmSize_ ? reply->size : shmSize_;
    std::free(reply);
    return shm_;
}

void XScreen::MovePointer(int x, int y) {
    xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    Sync();
}

void XScreen::Click() {
    xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(conn_);
}

void XScreen::Sync() {
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

} // namespace probe
