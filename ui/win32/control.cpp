#include "ui/control.h"

#include "ui/win32/native.h"

namespace ui {

using win32::Widen;

// --- TControl::Native: what every control does with its windows -----------

HWND TControl::Native::CreateChild(const wchar_t* windowClass, const std::wstring& text,
                                   DWORD style) {
    const int id = form->nextId++;
    const HWND window = CreateWindowExW(
        0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, form->hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win32::Instance(), nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(form->hfont), FALSE);
    EnableWindow(window, enabled ? TRUE : FALSE);
    return window;
}

void TControl::Native::PlaceWindow(HWND window, int x, int y, int w, int h) const {
    if (window == nullptr || form == nullptr) {
        return;
    }
    const int px = form->Scale(x);
    const int py = form->Scale(y);
    SetWindowPos(window, nullptr, px, py, form->Scale(x + w) - px, form->Scale(y + h) - py,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TControl::Native::DestroyWindows() {
    for (HWND window : Windows()) {
        if (window != nullptr) {
            DestroyWindow(window);
        }
    }
    ForgetWindows();
}

void TControl::Native::ForgetWindows() {
    hwnd = nullptr;
}

std::vector<HWND> TControl::Native::Windows() const {
    return {hwnd};
}

void TControl::Native::Layout() {
    PlaceWindow(hwnd, left, top, width, height);
}

void TControl::Native::SetCaption(const std::string& text) {
    caption = text;
    ApplyCaption();
    Layout();
}

void TControl::Native::ApplyCaption() {
    if (hwnd != nullptr) {
        SetWindowTextW(hwnd, Widen(caption).c_str());
    }
}

void TControl::Native::ApplyEnabled() {
    for (HWND window : Windows()) {
        if (window != nullptr) {
            EnableWindow(window, enabled ? TRUE : FALSE);
        }
    }
}

void TControl::Native::ApplyFont() {
    for (HWND window : Windows()) {
        if (window != nullptr && form != nullptr) {
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(form->hfont), TRUE);
        }
    }
}

// --- TControl ----------------------------------------------------------------

TControl::TControl(TComponent* Owner, std::unique_ptr<Native> native)
    : TComponent(Owner), native_(std::move(native)) {}

TControl::~TControl() {
    if (native_->form != nullptr) {
        native_->form->Detach(*this);
    }
}

void TControl::SetParent(TForm* parent) {
    if (parent == parent_) {
        return;
    }
    if (native_->form != nullptr) {
        native_->form->Detach(*this);
    }
    parent_ = parent;
    if (parent_ != nullptr) {
        parent_->native().Attach(*this);
        if (native_->pendingTabOrder >= 0) {
            parent_->native().MoveInTabOrder(*this, native_->pendingTabOrder);
            native_->pendingTabOrder = -1;
        }
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    native_->left = left;
    native_->top = top;
    native_->width = width;
    native_->height = height;
    native_->Layout();
}

int TControl::Left() const {
    return native_->left;
}
int TControl::Top() const {
    return native_->top;
}
int TControl::Width() const {
    return native_->width;
}
int TControl::Height() const {
    return native_->height;
}

void TControl::SetEnabled(bool enabled) {
    native_->enabled = enabled;
    native_->ApplyEnabled();
}

bool TControl::Enabled() const {
    return native_->enabled;
}

void TControl::SetTabOrder(int position) {
    if (native_->form == nullptr) {
        native_->pendingTabOrder = position;
        return;
    }
    native_->form->MoveInTabOrder(*this, position);
}

void TControl::SetCaption(const std::string& caption) {
    native_->SetCaption(caption);
}

std::string TControl::Caption() const {
    return native_->Caption();
}

} // namespace ui
