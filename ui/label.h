#pragma once

#include "ui/control.h"

namespace ui {

// Static text; with AutoSize on (the default) it widens to fit its caption.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* Owner);
    void SetAutoSize(bool autoSize);
    bool AutoSize() const { return autoSize_; }

private:
    bool autoSize_ = true;
};

} // namespace ui
