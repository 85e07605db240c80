#pragma once

#include "ui/control.h"

#include <string>

namespace ui {

// Framed group of radio buttons; the caption titles the frame. A new one is
// 185 x 105, in one column, with no items and none checked. Items fill the
// columns top to bottom, then left to right, in cells of equal size below
// the title. A click on an item checks it (and unchecks the others).
// On Win32 the buttons are windows of the form beside the frame, so that
// arrow keys move the choice as in any dialog; Tab lands on the checked one.
class TRadioGroup : public TControl {
public:
    explicit TRadioGroup(TComponent* Owner);
    void SetColumns(int columns); // less than 1 counts as 1
    void AddItem(const std::string& item);
    int ItemCount() const;
    int ItemIndex() const; // -1 when no button is checked
    // Checks the item; an index out of range unchecks them all.
    void SetItemIndex(int index);
};

} // namespace ui
