#pragma once

#include "ui/control.h"

namespace ui {

// Push button; a new one is DefaultWidth x DefaultHeight. A click (mouse,
// Space while focused) raises OnClick.
class TButton : public TControl {
public:
    static constexpr int DefaultWidth = 75;
    static constexpr int DefaultHeight = 25;

    explicit TButton(TComponent* Owner);
    TNotifyEvent OnClick;
};

} // namespace ui
