#include "ui/label.h"

#include "ui/win32/native.h"

namespace ui {

namespace {

struct LabelNative : TControl::Native {
    using Native::Native;

    void CreateWindows() override {
        hwnd = CreateChild(L"STATIC", win32::Widen(caption), WS_GROUP | SS_LEFTNOWORDWRAP);
        Layout();
    }

    bool TakesFocus() const override { return false; }

    // The label takes the size its text needs in the form's font; the window
    // gets the measured pixels, the design size follows.
    void Layout() override {
        if (form == nullptr || form->hfont == nullptr) {
            Native::Layout();
            return;
        }
        // An empty caption still takes the height of a line.
        const std::wstring text = caption.empty() ? L" " : win32::Widen(caption);
        const HDC screen = GetDC(nullptr);
        const HGDIOBJ previous = SelectObject(screen, form->hfont);
        RECT extent{0, 0, 0, 0};
        DrawTextW(screen, text.c_str(), static_cast<int>(text.size()), &extent,
                  DT_CALCRECT | DT_EXPANDTABS | DT_LEFT);
        SelectObject(screen, previous);
        ReleaseDC(nullptr, screen);
        const int pixelWidth = extent.right - extent.left;
        const int pixelHeight = extent.bottom - extent.top;
        width = form->Unscale(pixelWidth);
        height = form->Unscale(pixelHeight);
        if (hwnd != nullptr) {
            SetWindowPos(hwnd, nullptr, form->Scale(left), form->Scale(top), pixelWidth,
                         pixelHeight, SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
    }

    void ApplyFont() override {
        Native::ApplyFont();
        Layout();
    }
};

} // namespace

TLabel::TLabel(TComponent* Owner) : TControl(Owner, std::make_unique<LabelNative>(*this)) {}

} // namespace ui
