#pragma once

#include "ui/control.h"
#include "ui/graphics.h"

#include <string>

namespace ui {

// Drop-down list of text items.
class TComboBox : public TControl {
public:
    explicit TComboBox(TComponent* Owner);
    void SetStyle(TComboBoxStyle style);
    void SetItemHeight(int height);
    void AddItem(const std::string& item);
    int ItemCount() const;
    std::string Item(int index) const;
    int ItemIndex() const; // -1 when nothing is selected
    void SetItemIndex(int index);
    // The selected item's text, empty when nothing is selected.
    std::string Text() const;
};

} // namespace ui
