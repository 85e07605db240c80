#include "ui/button.h"

#include "ui/win32/native.h"

namespace ui {

namespace {

struct ButtonNative : TControl::Native {
    using Native::Native;

    void CreateWindows() override {
        hwnd = CreateChild(L"BUTTON", win32::Widen(caption), WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON);
        Layout();
    }

    // A disabled button gets no mouse input, but BM_CLICK still reports a
    // click; the control's contract says a disabled one raises nothing.
    void Command(HWND /*from*/, int code) override {
        if (code == BN_CLICKED && enabled) {
            Dispatch(static_cast<TButton&>(control).OnClick, &control);
        }
    }
};

} // namespace

TButton::TButton(TComponent* Owner) : TControl(Owner, std::make_unique<ButtonNative>(*this)) {
    SetBounds(0, 0, DefaultWidth, DefaultHeight);
}

} // namespace ui
