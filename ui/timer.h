#pragma once

#include "ui/component.h"

#include <memory>

namespace ui {

// Invisible timer that raises OnTimer on the GUI thread while enabled.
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
