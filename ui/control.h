// A visible child control placed on a form's client area.
#pragma once

#include "ui/component.h"

#include <memory>
#include <string>

namespace ui {

class TForm;

class TControl : public TComponent {
public:
    ~TControl() override;

    // The parent form shows the control on its client area, in its font.
    void SetParent(TForm* parent);
    TForm* Parent() const { return parent_; }

    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    void SetEnabled(bool enabled);
    bool Enabled() const;

    // Position in the parent's tab order; controls that take no focus ignore it.
    void SetTabOrder(int position);

    // Text is UTF-8 throughout the layer.
    void SetCaption(const std::string& caption);
    std::string Caption() const;

    // Backend state (the native widget or window); defined by each backend.
    struct Native;
    Native& native() const { return *native_; }

protected:
    TControl(TComponent* Owner, std::unique_ptr<Native> native);

private:
    std::unique_ptr<Native> native_;
    TForm* parent_ = nullptr;
};

} // namespace ui
