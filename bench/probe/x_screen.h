// The probe's own connection to the X server: top-level windows as they are
// mapped, pixels of the screen through shared memory, and synthetic pointer
// input through XTEST (the extension xdotool uses).
#pragma once

#include <cstddef>
#include <cstdint>

struct xcb_connection_t;

namespace probe {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

class XScreen {
public:
    // Connects to $DISPLAY; throws std::runtime_error when that or an
    // extension the probe needs is not there.
    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    // The whole screen, in root coordinates.
    Rect Bounds() const { return bounds_; }

    // From now on, reports top-level windows as they are mapped.
    void WatchMaps();
    // Waits up to `timeoutMs` for the next map of a top-level window; on one,
    // stores the window and its place on the screen and returns true.
    bool WaitForMap(int timeoutMs, std::uint32_t& window, Rect& place);

    // Copies the screen's pixels in `area` (root coordinates) and returns them;
    // valid until the next capture.
    const std::uint8_t* Capture(const Rect& area, std::size_t& bytes);

    void MovePointer(int x, int y);
    // Press and release of the left button where the pointer is, sent in one go.
    void Click();
    // Waits until the server has handled everything sent so far.
    void Sync();

private:
    xcb_connection_t* conn_ = nullptr;
    std::uint32_t root_ = 0;
    Rect bounds_;
    std::uint32_t segment_ = 0;
    int shmId_ = -1;
    std::uint8_t* shm_ = nullptr;
    std::size_t shmSize_ = 0;
};

} // namespace probe
