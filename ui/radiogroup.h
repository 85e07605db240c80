#pragma once

#include "ui/control.h"

#include <string>

namespace ui {

// Framed group of radio buttons, laid out in columns; the caption titles the frame.
class TRadioGroup : public TControl {
public:
    explicit TRadioGroup(TComponent* Owner);
    void SetColumns(int columns);
    void AddItem(const std::string& item);
    int ItemCount() const;
    int ItemIndex() const; // -1 when no button is checked
    void SetItemIndex(int index);
};

} // namespace ui
