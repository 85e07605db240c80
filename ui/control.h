// A visible child control placed on a form's client area.
#pragma once

#include "ui/component.h"

#include <memory>
#include <string>

namespace ui {

class TForm;

// A new control has no parent, is enabled, has an empty caption and the size
// its class names (a label: the size of its empty caption once it has a
// parent). Position and size are in the parent form's design pixels and read
// back as set (a label's size excepted).
class TControl : public TComponent {
public:
    ~TControl() override;

    // The parent form shows the control on its client area, in its font.
    void SetParent(TForm* parent);
    TForm* Parent() const { return parent_; }

    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    // A disabled control shows so and raises no events.
    void SetEnabled(bool enabled);
    bool Enabled() const;

    // Position among the parent's controls that take the focus; Tab follows
    // it. A control that takes no focus (a label) ignores it; one without a
    // parent yet takes its place when it gets one.
    void SetTabOrder(int position);

    // The text the control shows: a button's or label's text, a radio
    // group's title, a combo box's selected item (see TComboBox).
    void SetCaption(const std::string& caption);
    std::string Caption() const;

    // Backend state (the native widget or windows); defined by each backend.
    struct Native;
    Native& native() const { return *native_; }

protected:
    TControl(TComponent* Owner, std::unique_ptr<Native> native);

private:
    std::unique_ptr<Native> native_;
    TForm* parent_ = nullptr;
};

} // namespace ui
