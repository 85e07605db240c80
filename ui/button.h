#pragma once

#include "ui/control.h"

namespace ui {

// Push button; a new one is 75 x 25.
class TButton : public TControl {
public:
    explicit TButton(TComponent* Owner);
    TNotifyEvent OnClick;
};

} // namespace ui
