#include "ui/timer.h"

#include "ui/qt/native.h"

namespace ui {

void TTimer::Native::Apply() {
    // A QTimer with no interval would fire on every pass of the event loop.
    const bool run = enabled && timer.interval() > 0;
    if (run && !timer.isActive()) {
        timer.start();
    } else if (!run) {
        timer.stop();
    }
}

TTimer::TTimer(TComponent* Owner) : TComponent(Owner), native_(std::make_unique<Native>()) {
    native_->timer.setInterval(1000);
    QObject::connect(&native_->timer, &QTimer::timeout, [this] { Dispatch(OnTimer, this); });
    native_->Apply();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    native_->enabled = enabled;
    native_->Apply();
}

bool TTimer::Enabled() const {
    return native_->enabled;
}

void TTimer::SetInterval(int milliseconds) {
    if (native_->timer.interval() != milliseconds) {
        native_->timer.setInterval(milliseconds);
        native_->Apply();
    }
}

int TTimer::Interval() const {
    return native_->timer.interval();
}

} // namespace ui
