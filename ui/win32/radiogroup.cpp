#include "ui/radiogroup.h"

#include "ui/win32/native.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

// A group box with its radio buttons beside it on the form, as in any dialog:
// the buttons form one keyboard group (arrow keys move the choice), and only
// the checked one is a tab stop, so Tab lands on the current choice.
struct RadioGroupNative : TControl::Native {
    using Native::Native;

    int columns = 1;
    int itemIndex = -1;
    std::vector<std::string> items;
    std::vector<HWND> buttons;

    void CreateWindows() override {
        hwnd = CreateChild(L"BUTTON", win32::Widen(caption), WS_GROUP | BS_GROUPBOX);
        CreateButtons();
        Layout();
    }

    void CreateButtons() {
        buttons.clear();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const DWORD group = i == 0 ? WS_GROUP : 0;
            buttons.push_back(
                CreateChild(L"BUTTON", win32::Widen(items[i]), group | BS_AUTORADIOBUTTON));
        }
        ShowChoice();
    }

    void ShowChoice() {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const bool checked = static_cast<int>(i) == itemIndex;
            SendMessageW(buttons[i], BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        UpdateTabStop();
    }

    void UpdateTabStop() {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const bool stop = itemIndex >= 0 ? static_cast<int>(i) == itemIndex : i == 0;
            LONG_PTR style = GetWindowLongPtrW(buttons[i], GWL_STYLE);
            style = stop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
            SetWindowLongPtrW(buttons[i], GWL_STYLE, style);
        }
    }

    void ForgetWindows() override {
        Native::ForgetWindows();
        buttons.clear();
    }

    std::vector<HWND> Windows() const override {
        std::vector<HWND> windows{hwnd};
        windows.insert(windows.end(), buttons.begin(), buttons.end());
        return windows;
    }

    // Items fill the columns top to bottom below the frame's title.
    void Layout() override {
        Native::Layout();
        if (buttons.empty() || form == nullptr) {
            return;
        }
        const int count = static_cast<int>(buttons.size());
        const int cols = std::max(1, columns);
        const int perColumn = (count + cols - 1) / cols;
        const int columnWidth = (width - 10) / cols;
        const int topMargin = std::abs(form->font.Height) + 1;
        const int rowHeight = std::max(0, height - topMargin - 5) / perColumn;
        for (int i = 0; i < count; ++i) {
            const int column = i / perColumn;
            const int row = i % perColumn;
            PlaceWindow(buttons[static_cast<std::size_t>(i)], left + 8 + column * columnWidth,
                        top + topMargin + row * rowHeight, std::max(0, columnWidth - 10),
                        rowHeight);
        }
    }

    void ApplyFont() override {
        Native::ApplyFont();
        Layout();
    }

    void Command(HWND from, int code) override {
        if (code != BN_CLICKED) {
            return;
        }
        const auto found = std::find(buttons.begin(), buttons.end(), from);
        if (found != buttons.end()) {
            itemIndex = static_cast<int>(found - buttons.begin());
            UpdateTabStop();
        }
    }

    void Rebuild() {
        if (hwnd == nullptr) {
            return;
        }
        for (HWND button : buttons) {
            DestroyWindow(button);
        }
        CreateButtons();
        Layout();
        form->ApplyZOrder();
    }
};

RadioGroupNative& Of(const TControl& control) {
    return static_cast<RadioGroupNative&>(control.native());
}

} // namespace

TRadioGroup::TRadioGroup(TComponent* Owner)
    : TControl(Owner, std::make_unique<RadioGroupNative>(*this)) {
    SetBounds(0, 0, 185, 105);
}

void TRadioGroup::SetColumns(int columns) {
    Of(*this).columns = std::max(1, columns);
    Of(*this).Layout();
}

void TRadioGroup::AddItem(const std::string& item) {
    Of(*this).items.push_back(item);
    Of(*this).Rebuild();
}

int TRadioGroup::ItemCount() const {
    return static_cast<int>(Of(*this).items.size());
}

int TRadioGroup::ItemIndex() const {
    const RadioGroupNative& native = Of(*this);
    for (std::size_t i = 0; i < native.buttons.size(); ++i) {
        if (SendMessageW(native.buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
            return static_cast<int>(i);
        }
    }
    return native.buttons.empty() ? native.itemIndex : -1;
}

void TRadioGroup::SetItemIndex(int index) {
    RadioGroupNative& native = Of(*this);
    native.itemIndex = index >= 0 && index < ItemCount() ? index : -1;
    native.ShowChoice();
}

} // namespace ui
