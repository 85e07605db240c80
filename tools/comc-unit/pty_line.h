// The unit's end of a pseudo-terminal pair.
#pragma once

#include <string>

namespace unit {

class PtyLine {
public:
    // Opens the pair; throws std::runtime_error when it cannot.
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // The device the panel opens.
    const std::string& device() const { return device_; }
    // The unit's end: non-blocking, raw.
    int fd() const { return master_; }
    // Speed and framing the panel last set, e.g. "9600 8N1".
    std::string Settings() const;
    // Whether someone has the panel's end open. The unit holds no descriptor
    // of it, so, as on a real line, the panel closing its end hangs it up.
    bool PeerOpen() const;
    // Drops whatever was sent and is still waiting to be read at the panel's
    // end: a real line loses it when the port closes.
    void DiscardUnread() const;

private:
    int master_ = -1;
    std::string device_;
};

} // namespace unit
