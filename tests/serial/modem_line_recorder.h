// The modem-line requests (TIOCMBIS, TIOCMBIC, TIOCMSET) this process makes,
// seen by an ioctl of the test program's own that passes every call on to
// the C library. A pseudo-terminal has no modem lines and refuses them, so
// what the port layer asks for is the only thing there is to look at.
#pragma once

#include <string>
#include <vector>

namespace serialtest {

struct ModemLineRequest {
    unsigned long request; // TIOCMBIS, TIOCMBIC or TIOCMSET
    int lines;             // TIOCM_DTR, TIOCM_RTS, ...
};

// Records the requests made from construction on; one recording at a time.
class ModemLineRecording {
public:
    ModemLineRecording();
    ~ModemLineRecording();
    ModemLineRecording(const ModemLineRecording&) = delete;
    ModemLineRecording& operator=(const ModemLineRecording&) = delete;

    std::vector<ModemLineRequest> requests() const;
};

// "raise DTR RTS", "drop DTR", "set RTS", as a failure message shows it.
std::string Describe(const ModemLineRequest& request);

} // namespace serialtest
