#pragma once

#include "ui/control.h"

namespace ui {

// Static text, on one line. Once it has a parent it takes the size of its
// caption in the form's font (as wide as the text, a line high, an empty
// caption included), whatever size it is given.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* Owner);
};

} // namespace ui
