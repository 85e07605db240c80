#include "window_query.h"

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256];
    const int length = GetClassNameW(hwnd, name, 256);
    return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::wstring TextOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, MessageBound,
                             &length)) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, MessageBound, &copied);
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

namespace {

struct Search {
    std::wstring windowClass;
    std::wstring caption;
    HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (IsWindowVisible(hwnd) && ClassOf(hwnd) == search->windowClass &&
        TextOf(hwnd) == search->caption) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
    return TRUE;
}

} // namespace

HWND FindTopLevel(const std::wstring& windowClass, const std::wstring& caption, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        Search search{windowClass, caption, nullptr};
        EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr || GetTickCount() - start >= timeoutMs) {
            return search.found;
        }
        Sleep(50);
    }
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

HWND FindChild(HWND parent, const std::wstring& windowClass, const std::wstring& text) {
    HWND found = nullptr;
    for (HWND child : Children(parent)) {
        if (ClassOf(child) == windowClass && TextOf(child) == text) {
            if (found != nullptr) {
                return nullptr;
            }
            found = child;
        }
    }
    return found;
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) {
        return nullptr;
    }
    return info.hwndFocus;
}

namespace {

int DpiOf(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void (*)()>(proc));
    return getDpi != nullptr ? static_cast<int>(getDpi(hwnd)) : 0;
}

LRESULT Ask(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, MessageBound, &result);
    return static_cast<LRESULT>(result);
}

} // namespace

std::string ComboItems(HWND combo) {
    std::string items = "[";
    const LRESULT count = Ask(combo, CB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = Ask(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i));
        std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
        const LRESULT copied =
            Ask(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
        items += (i > 0 ? "," : "") + JsonString(text);
    }
    return items + "]";
}

JsonLine DescribeWindow(HWND hwnd) {
    RECT outer{};
    RECT client{};
    GetWindowRect(hwnd, &outer);
    GetClientRect(hwnd, &client);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    // The work area of the window's monitor: the desktop less the task bar.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    JsonLine line;
    line.Add("hwnd", reinterpret_cast<LONG_PTR>(hwnd))
        .Add("class", ClassOf(hwnd))
        .Add("text", TextOf(hwnd))
        .Add("left", outer.left)
        .Add("top", outer.top)
        .Add("width", outer.right - outer.left)
        .Add("height", outer.bottom - outer.top)
        .Add("client_width", client.right)
        .Add("client_height", client.bottom)
        .Add("style", static_cast<long long>(style & 0xFFFFFFFF))
        .Add("ex_style", static_cast<long long>(exStyle & 0xFFFFFFFF))
        .Add("dpi", DpiOf(hwnd))
        .Add("work_left", monitor.rcWork.left)
        .Add("work_top", monitor.rcWork.top)
        .Add("work_right", monitor.rcWork.right)
        .Add("work_bottom", monitor.rcWork.bottom)
        .AddBool("enabled", IsWindowEnabled(hwnd) != FALSE)
        .AddBool("visible", IsWindowVisible(hwnd) != FALSE);
    return line;
}

JsonLine DescribeChild(HWND parent, HWND child, HWND focus) {
    RECT box{};
    GetWindowRect(child, &box);
    // What a pointer at the control's centre would reach.
    const POINT centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    const bool underPointer = WindowFromPoint(centre) == child;
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&box), 2);
    const std::wstring windowClass = ClassOf(child);
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    JsonLine line;
    line.Add("hwnd", reinterpret_cast<LONG_PTR>(child))
        .Add("class", windowClass)
        .Add("text", TextOf(child))
        .Add("id", GetDlgCtrlID(child))
        .Add("left", box.left)
        .Add("top", box.top)
        .Add("width", box.right - box.left)
        .Add("height", box.bottom - box.top)
        .Add("style", static_cast<long long>(style & 0xFFFFFFFF))
        .AddBool("enabled", IsWindowEnabled(child) != FALSE)
        .AddBool("visible", IsWindowVisible(child) != FALSE)
        .AddBool("focused", child == focus)
        .AddBool("under_pointer", underPointer);
    if (_wcsicmp(windowClass.c_str(), L"Button") == 0) {
        line.Add("check", static_cast<long long>(Ask(child, BM_GETCHECK)));
    }
    if (_wcsicmp(windowClass.c_str(), L"ComboBox") == 0) {
        line.Add("selected", static_cast<long long>(Ask(child, CB_GETCURSEL)))
            .AddRaw("items", ComboItems(child));
    }
    return line;
}
