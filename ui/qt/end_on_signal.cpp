#include "ui/qt/end_on_signal.h"

#include <QCoreApplication>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ui::qt {

namespace {

constexpr int Ending[] = {SIGTERM, SIGHUP, SIGINT};

// A handler may do next to nothing: it passes the signal through a pipe to
// the message loop, which watches the other end.
int signalPipe[2] = {-1, -1};

void PassOn(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    (void)!write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

EndOnSignal::EndOnSignal() {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        if (Caught() != 0) {
            QCoreApplication::quit();
        }
    });
    struct sigaction action {};
    action.sa_handler = PassOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(Ending); ++i) {
        sigaction(Ending[i], &action, &previous_[i]);
    }
}

EndOnSignal::~EndOnSignal() {
    if (notifier_ == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < std::size(Ending); ++i) {
        sigaction(Ending[i], &previous_[i], nullptr);
    }
    notifier_.reset();
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

int EndOnSignal::Caught() {
    unsigned char byte = 0;
    while (caught_ == 0 && signalPipe[0] >= 0 && read(signalPipe[0], &byte, 1) == 1) {
        caught_ = byte;
    }
    return caught_;
}

} // namespace ui::qt
