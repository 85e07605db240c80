#include "ui/timer.h"

#include "ui/qt/native.h"

namespace ui {

TTimer::TTimer(TComponent* Owner) : TComponent(Owner), native_(std::make_unique<Native>()) {
    native_->timer.setInterval(1000);
    QObject::connect(&native_->timer, &QTimer::timeout, [this] { Dispatch(OnTimer, this); });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    // Switching on a running timer leaves its rhythm alone.
    if (enabled && !native_->timer.isActive()) {
        native_->timer.start();
    } else if (!enabled) {
        native_->timer.stop();
    }
}

bool TTimer::Enabled() const {
    return native_->timer.isActive();
}

void TTimer::SetInterval(int milliseconds) {
    native_->timer.setInterval(milliseconds);
}

int TTimer::Interval() const {
    return native_->timer.interval();
}

} // namespace ui
