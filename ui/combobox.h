#pragma once

#include "ui/control.h"

#include <string>

namespace ui {

// Drop-down list of text items to pick from (no typing one in). A new one is
// 145 x 21, with no items and nothing selected. Adding items selects nothing. Its
// caption is the selected item's text (empty when nothing is selected);
// setting the caption selects the first item with that text, or nothing.
class TComboBox : public TControl {
public:
    explicit TComboBox(TComponent* Owner);
    // Height of the rows in the dropped-down list.
    // On Qt the rows take their height from the font instead.
    void SetItemHeight(int height);
    void AddItem(const std::string& item);
    // An item that the dropped-down list shows as `dropped` (the closed box
    // still shows `item`); the list widens to fit such texts.
    void AddItem(const std::string& item, const std::string& dropped);
    // Removes every item; nothing is selected then.
    void ClearItems();
    int ItemCount() const;
    // The item's text; empty for an index out of range.
    std::string Item(int index) const;
    int ItemIndex() const; // -1 when nothing is selected
    // Selects the item; an index out of range selects nothing.
    void SetItemIndex(int index);
    // The selected item's text, empty when nothing is selected (= Caption()).
    std::string Text() const;

    // Raised just before the list drops down; the handler may change the items.
    TNotifyEvent OnDropDown;
};

} // namespace ui
