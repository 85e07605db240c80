#include "tests/conformance/probe.h"

#include "text/wide.h"
#include "ui/win32/native.h"

namespace conformance {

namespace {

HWND FormWindow(const ui::TControl& control) {
    return control.Parent() != nullptr ? control.Parent()->native().hwnd : nullptr;
}

// A radio group's buttons follow its frame in the form's Z order.
HWND Item(const ui::TRadioGroup& group, int index) {
    if (index < 0 || index >= group.ItemCount()) {
        return nullptr;
    }
    HWND window = group.native().hwnd;
    for (int i = 0; i <= index && window != nullptr; ++i) {
        window = GetWindow(window, GW_HWNDNEXT);
    }
    return window;
}

} // namespace

bool RunEvents(int milliseconds, const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done && done()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return !done;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void Click(ui::TButton& button) {
    SendMessageW(button.native().hwnd, BM_CLICK, 0, 0);
}

void ClickItem(ui::TRadioGroup& group, int index) {
    if (const HWND button = Item(group, index)) {
        SendMessageW(button, BM_CLICK, 0, 0);
    }
}

void ChooseItem(ui::TComboBox& box, int index) {
    const HWND combo = box.native().hwnd;
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(FormWindow(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

void Focus(ui::TControl& control) {
    SetForegroundWindow(FormWindow(control));
    SetFocus(control.native().hwnd);
}

void PressTab(ui::TForm& form) {
    MSG tab{};
    tab.hwnd = GetFocus();
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    IsDialogMessageW(form.native().hwnd, &tab);
}

bool HasFocus(const ui::TControl& control) {
    const HWND focus = GetFocus();
    for (HWND window : control.native().Windows()) {
        if (window != nullptr && window == focus) {
            return true;
        }
    }
    return false;
}

std::string ShownText(const ui::TControl& control) {
    const HWND window = control.native().hwnd;
    std::wstring shown(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    shown.resize(static_cast<std::size_t>(
        GetWindowTextW(window, shown.data(), static_cast<int>(shown.size()))));
    return text::Narrow(shown);
}

bool ShownEnabled(const ui::TControl& control) {
    return IsWindowEnabled(control.native().hwnd) != FALSE;
}

Box ItemBox(const ui::TRadioGroup& group, int index) {
    const HWND button = Item(group, index);
    if (button == nullptr) {
        return {-1, -1, 0, 0};
    }
    RECT box;
    GetWindowRect(button, &box);
    MapWindowPoints(nullptr, FormWindow(group), reinterpret_cast<POINT*>(&box), 2);
    return {box.left, box.top, box.right - box.left, box.bottom - box.top};
}

} // namespace conformance
