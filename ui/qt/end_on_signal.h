// The panel asked to end (SIGTERM, SIGHUP, SIGINT) ends as when its window is
// closed: the message loop returns and the windows are freed, and with them
// the port they hold, which the default action would leave locked.
#pragma once

#include <QSocketNotifier>

#include <csignal>
#include <memory>

namespace ui::qt {

class EndOnSignal {
public:
    // From here on those signals quit the message loop.
    EndOnSignal();
    // The signals' earlier actions are back.
    ~EndOnSignal();
    EndOnSignal(const EndOnSignal&) = delete;
    EndOnSignal& operator=(const EndOnSignal&) = delete;

    // The first of them that came, 0 for none.
    int Caught();

private:
    int caught_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_[3] = {};
};

} // namespace ui::qt
