// comc-driver: drives the panel's window from another process, for the tests.
//
//   comc-driver COMMAND ARGUMENTS...
//
// Texts in the arguments are UTF-8 written in hexadecimal ("e68993e5bc80"), so
// they pass the command line whatever Wine's code pages are. Every command
// prints JSON lines and exits 0 on success, 1 when what it looks for is not
// there, 2 on bad usage. Each wait is bounded by the timeout it is given or by
// MessageBound.
//
//   window CLASS CAPTION TIMEOUT_MS      the window, then its children in Z order
//   click CLASS CAPTION TEXT             BM_CLICK on the button with that text; returns
//                                        when the click has been handled
//   post-click CLASS CAPTION TEXT        the same, posted: returns at once (for a click
//                                        that opens a modal box)
//   select CLASS CAPTION INDEX           selects an item of the combo box as a user does:
//                                        CB_SETCURSEL, then CBN_SELCHANGE to the window
//   key CLASS CAPTION VK                 key VK pressed and released on the focused control
//   drop CLASS CAPTION                   drops the combo box's list down as a user does,
//                                        prints its items and widths then, closes it
//   box TEXT TIMEOUT_MS                  waits for a message box whose text starts with
//                                        TEXT, prints it and its owner, and presses OK
//   close CLASS CAPTION                  asks the window to close
//   resources EXE                        the icon, manifest and version an executable carries
#include "json.h"
#include "resources.h"
#include "window_query.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr int Found = 0;
constexpr int Missing = 1;
constexpr int Usage = 2;

std::wstring FromHex(const wchar_t* hex) {
    std::string bytes;
    for (std::size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        const wchar_t pair[3] = {hex[i], hex[i + 1], 0};
        bytes += static_cast<char>(std::wcstoul(pair, nullptr, 16));
    }
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, text.data(), length);
    return text;
}

int Fail(const char* what) {
    JsonLine().Add("error", std::wstring(what, what + std::strlen(what))).Print();
    return Missing;
}

HWND Window(wchar_t** argv, DWORD timeoutMs = 0) {
    return FindTopLevel(FromHex(argv[0]), FromHex(argv[1]), timeoutMs);
}

int ListWindow(HWND window) {
    DescribeWindow(window).Print();
    const HWND focus = FocusOf(window);
    for (HWND child : Children(window)) {
        DescribeChild(window, child, focus).Print();
    }
    return Found;
}

int Click(HWND window, const std::wstring& text, bool wait) {
    const HWND button = FindChild(window, L"Button", text);
    if (button == nullptr) {
        return Fail("no single button with that text");
    }
    if (!wait) {
        return PostMessageW(button, BM_CLICK, 0, 0) ? Found : Fail("post failed");
    }
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, MessageBound, &result)) {
        return Fail("click not handled in time");
    }
    return Found;
}

int Drop(HWND window) {
    for (HWND child : Children(window)) {
        if (_wcsicmp(ClassOf(child).c_str(), L"ComboBox") != 0) {
            continue;
        }
        DWORD_PTR result = 0;
        SendMessageTimeoutW(child, CB_SHOWDROPDOWN, TRUE, 0, SMTO_NORMAL, MessageBound, &result);
        DWORD_PTR dropped = 0;
        SendMessageTimeoutW(child, CB_GETDROPPEDWIDTH, 0, 0, SMTO_NORMAL, MessageBound, &dropped);
        RECT box{};
        GetWindowRect(child, &box);
        JsonLine()
            .AddRaw("items", ComboItems(child))
            .Add("dropped_width", static_cast<long long>(dropped))
            .Add("width", box.right - box.left)
            .Print();
        SendMessageTimeoutW(child, CB_SHOWDROPDOWN, FALSE, 0, SMTO_NORMAL, MessageBound, &result);
        return Found;
    }
    return Fail("no combo box");
}

int Select(HWND window, int index) {
    for (HWND child : Children(window)) {
        if (_wcsicmp(ClassOf(child).c_str(), L"ComboBox") != 0) {
            continue;
        }
        DWORD_PTR result = 0;
        SendMessageTimeoutW(child, CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_NORMAL,
                            MessageBound, &result);
        const WPARAM command = MAKEWPARAM(GetDlgCtrlID(child), CBN_SELCHANGE);
        SendMessageTimeoutW(window, WM_COMMAND, command, reinterpret_cast<LPARAM>(child),
                            SMTO_NORMAL, MessageBound, &result);
        return Found;
    }
    return Fail("no combo box");
}

int Key(HWND window, UINT key) {
    HWND target = FocusOf(window);
    if (target == nullptr) {
        target = window;
    }
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageW(target, WM_KEYUP, key, 1 | (static_cast<LPARAM>(scan) << 16) | (3u << 30));
    return Found;
}

struct BoxSearch {
    std::wstring text;
    HWND box;
    std::wstring shown; // the whole text of the box found
};

BOOL CALLBACK MatchBox(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<BoxSearch*>(data);
    if (!IsWindowVisible(hwnd) || ClassOf(hwnd) != L"#32770") {
        return TRUE;
    }
    for (HWND child : Children(hwnd)) {
        if (_wcsicmp(ClassOf(child).c_str(), L"Static") == 0 &&
            TextOf(child).rfind(search->text, 0) == 0) {
            search->box = hwnd;
            search->shown = TextOf(child);
            return FALSE;
        }
    }
    return TRUE;
}

// Finds the box, reports it with its owner and buttons, and presses OK.
int AnswerBox(const std::wstring& text, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    BoxSearch search{text, nullptr, {}};
    for (;;) {
        EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
        if (search.box != nullptr || GetTickCount() - start >= timeoutMs) {
            break;
        }
        Sleep(50);
    }
    if (search.box == nullptr) {
        return Fail("no message box with that text");
    }
    const HWND owner = GetWindow(search.box, GW_OWNER);
    std::string buttons = "[";
    HWND ok = nullptr;
    bool icon = false;
    for (HWND child : Children(search.box)) {
        icon = icon || (_wcsicmp(ClassOf(child).c_str(), L"Static") == 0 &&
                        (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                        IsWindowVisible(child));
        if (_wcsicmp(ClassOf(child).c_str(), L"Button") == 0 && IsWindowVisible(child)) {
            buttons += (buttons.size() > 1 ? "," : "") + JsonString(TextOf(child));
            if (GetDlgCtrlID(child) == IDOK) {
                ok = child;
            }
        }
    }
    buttons += "]";
    JsonLine()
        .Add("box_caption", TextOf(search.box))
        .Add("box_text", search.shown)
        .AddRaw("icon", icon ? "true" : "false")
        .AddRaw("buttons", buttons)
        .Add("owner", reinterpret_cast<LONG_PTR>(owner))
        .Add("owner_text", owner != nullptr ? TextOf(owner) : std::wstring())
        .AddBool("owner_enabled", owner != nullptr && IsWindowEnabled(owner) != FALSE)
        .Print();
    if (ok == nullptr) {
        return Fail("message box has no OK button");
    }
    DWORD_PTR result = 0;
    SendMessageTimeoutW(ok, BM_CLICK, 0, 0, SMTO_NORMAL, MessageBound, &result);
    for (const DWORD closing = GetTickCount(); IsWindow(search.box);) {
        if (GetTickCount() - closing >= MessageBound) {
            return Fail("message box still open");
        }
        Sleep(20);
    }
    return Found;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return Usage;
    }
    const std::wstring command = argv[1];
    wchar_t** args = argv + 2;
    const int count = argc - 2;
    if (command == L"box" && count == 2) {
        return AnswerBox(FromHex(args[0]), std::wcstoul(args[1], nullptr, 10));
    }
    if (command == L"resources" && count == 1) {
        return PrintResources(FromHex(args[0]).c_str()) ? Found : Fail("cannot load the file");
    }
    if (count < 2) {
        return Usage;
    }
    const DWORD timeout =
        command == L"window" && count == 3 ? std::wcstoul(args[2], nullptr, 10) : 0;
    const HWND window = Window(args, timeout);
    if (window == nullptr) {
        return Fail("no such window");
    }
    if (command == L"window" && count == 3) {
        return ListWindow(window);
    }
    if ((command == L"click" || command == L"post-click") && count == 3) {
        return Click(window, FromHex(args[2]), command == L"click");
    }
    if (command == L"select" && count == 3) {
        return Select(window, static_cast<int>(std::wcstol(args[2], nullptr, 10)));
    }
    if (command == L"drop" && count == 2) {
        return Drop(window);
    }
    if (command == L"key" && count == 3) {
        return Key(window, static_cast<UINT>(std::wcstoul(args[2], nullptr, 0)));
    }
    if (command == L"close" && count == 2) {
        return PostMessageW(window, WM_CLOSE, 0, 0) ? Found : Fail("post failed");
    }
    return Usage;
}
