#pragma once

#include "ui/component.h"

#include <memory>

namespace ui {

// Invisible timer that raises OnTimer on the GUI thread every Interval()
// milliseconds while enabled. A new timer is enabled, with an interval of
// 1000 ms. Enabled() reports the setting, also while an interval of 0 keeps
// it from ever firing. Switching on a running timer keeps its rhythm; a new
// interval starts the count again.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* Owner);
    ~TTimer() override;
    void SetEnabled(bool enabled);
    bool Enabled() const;
    void SetInterval(int milliseconds);
    int Interval() const;
    TNotifyEvent OnTimer;

    struct Native;
    Native& native() const { return *native_; }

private:
    std::unique_ptr<Native> native_;
};

} // namespace ui
