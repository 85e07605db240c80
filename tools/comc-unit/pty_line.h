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

private:
    int master_ = -1;
    // Held open so that the panel closing its end never hangs up the line.
    int slave_ = -1;
    std::string device_;
};

} // namespace unit
