#include "ui/combobox.h"

#include "ui/win32/native.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

struct ComboBoxNative : TControl::Native {
    using Native::Native;

    int itemHeight = 0;
    int itemIndex = -1;
    std::vector<std::string> items;
    // What the dropped-down list shows for each item (empty: the item itself).
    std::vector<std::string> dropped;
    bool showingDropped = false;

    // Room for this many items when the list drops down.
    static constexpr int DropDownCount = 8;

    void CreateWindows() override {
        hwnd = CreateChild(L"COMBOBOX", L"", WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST);
        for (const std::string& item : items) {
            SendMessageW(hwnd, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(win32::Widen(item).c_str()));
        }
        SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(itemIndex), 0);
        Layout();
    }

    // The closed box takes the form's height for it; the list below it has
    // room for DropDownCount items.
    void Layout() override {
        if (hwnd == nullptr || form == nullptr) {
            return;
        }
        const int listItem = form->Scale(itemHeight > 0 ? itemHeight : std::abs(form->font.Height));
        if (itemHeight > 0) {
            SendMessageW(hwnd, CB_SETITEMHEIGHT, 0, form->Scale(itemHeight));
        }
        const int px = form->Scale(left);
        const int py = form->Scale(top);
        const int pw = form->Scale(left + width) - px;
        const int ph = form->Scale(top + height) - py;
        SetWindowPos(hwnd, nullptr, px, py, pw, ph + DropDownCount * listItem + 2,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // The closed box's height follows its selection field; systems differ
        // in how the field's height maps to the box's, so measure and correct.
        LRESULT field = SendMessageW(hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
        for (int attempt = 0; attempt < 3 && field != CB_ERR; ++attempt) {
            RECT closed;
            GetWindowRect(hwnd, &closed);
            const int difference = ph - (closed.bottom - closed.top);
            if (difference == 0 || field + difference <= 0) {
                break;
            }
            field += difference;
            SendMessageW(hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
        }
    }

    void ApplyFont() override {
        Native::ApplyFont();
        Layout();
    }

    void Command(HWND /*from*/, int code) override {
        if (code == CBN_SELCHANGE) {
            itemIndex = static_cast<int>(SendMessageW(hwnd, CB_GETCURSEL, 0, 0));
        } else if (code == CBN_DROPDOWN) {
            Dispatch(static_cast<TComboBox&>(control).OnDropDown, &control);
            ShowTexts(true);
        } else if (code == CBN_CLOSEUP) {
            ShowTexts(false);
        }
    }

    const std::string& DroppedText(std::size_t index) const {
        return dropped[index].empty() ? items[index] : dropped[index];
    }

    // While the list is down its rows carry the dropped texts, and it is as
    // wide as the widest of them; closed, the box shows the items again.
    void ShowTexts(bool down) {
        if (hwnd == nullptr || down == showingDropped) {
            return;
        }
        showingDropped = down;
        const int selected = Selected();
        HDC dc = GetDC(hwnd);
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
        LONG widest = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (dropped[i].empty()) {
                continue;
            }
            const std::wstring text = win32::Widen(down ? DroppedText(i) : items[i]);
            SendMessageW(hwnd, CB_DELETESTRING, i, 0);
            SendMessageW(hwnd, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(text.c_str()));
            SIZE size{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            widest = std::max(widest, size.cx);
        }
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        if (down) {
            SendMessageW(hwnd, CB_SETDROPPEDWIDTH,
                         static_cast<WPARAM>(widest + GetSystemMetrics(SM_CXVSCROLL) + 8), 0);
        }
    }

    // The caption is the selected item; no window text of its own.
    void SetCaption(const std::string& text) override {
        const auto found = std::find(items.begin(), items.end(), text);
        Select(found == items.end() ? -1 : static_cast<int>(found - items.begin()));
    }
    std::string Caption() const override {
        const int index = Selected();
        return index >= 0 ? items[static_cast<std::size_t>(index)] : std::string();
    }

    int Selected() const {
        if (hwnd != nullptr) {
            const LRESULT selected = SendMessageW(hwnd, CB_GETCURSEL, 0, 0);
            return selected == CB_ERR ? -1 : static_cast<int>(selected);
        }
        return itemIndex;
    }

    void Select(int index) {
        itemIndex = index >= 0 && index < static_cast<int>(items.size()) ? index : -1;
        if (hwnd != nullptr) {
            SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(itemIndex), 0);
        }
    }
};

ComboBoxNative& Of(const TControl& control) {
    return static_cast<ComboBoxNative&>(control.native());
}

} // namespace

TComboBox::TComboBox(TComponent* Owner) : TControl(Owner, std::make_unique<ComboBoxNative>(*this)) {
    SetBounds(0, 0, 145, 21);
}

void TComboBox::SetItemHeight(int height) {
    Of(*this).itemHeight = height;
    Of(*this).Layout();
}

void TComboBox::AddItem(const std::string& item) {
    AddItem(item, std::string());
}

void TComboBox::AddItem(const std::string& item, const std::string& dropped) {
    ComboBoxNative& native = Of(*this);
    native.items.push_back(item);
    native.dropped.push_back(dropped);
    if (native.hwnd != nullptr) {
        SendMessageW(native.hwnd, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(win32::Widen(item).c_str()));
    }
}

void TComboBox::ClearItems() {
    ComboBoxNative& native = Of(*this);
    native.items.clear();
    native.dropped.clear();
    native.itemIndex = -1;
    native.showingDropped = false;
    if (native.hwnd != nullptr) {
        SendMessageW(native.hwnd, CB_RESETCONTENT, 0, 0);
    }
}

int TComboBox::ItemCount() const {
    return static_cast<int>(Of(*this).items.size());
}

std::string TComboBox::Item(int index) const {
    const auto& items = Of(*this).items;
    return index >= 0 && index < static_cast<int>(items.size())
               ? items[static_cast<std::size_t>(index)]
               : std::string();
}

int TComboBox::ItemIndex() const {
    return Of(*this).Selected();
}

void TComboBox::SetItemIndex(int index) {
    Of(*this).Select(index);
}

std::string TComboBox::Text() const {
    return Caption();
}

} // namespace ui
