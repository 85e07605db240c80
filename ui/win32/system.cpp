// Display density and colours for the Win32 class layer.
#include "ui/win32/native.h"

namespace ui::win32 {

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

namespace {

// Looks a function up at run time, so the program still starts on systems
// that predate it.
template <typename Function> Function SystemFunction(const wchar_t* module, const char* name) {
    const HMODULE library = GetModuleHandleW(module);
    if (library == nullptr) {
        return nullptr;
    }
    const FARPROC proc = GetProcAddress(library, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

} // namespace

int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow =
        SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow != nullptr && hwnd != nullptr) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi != 0) {
            return static_cast<int>(dpi);
        }
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi) {
    using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi =
        SystemFunction<AdjustFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (adjustForDpi != nullptr && adjustForDpi(&rect, style, FALSE, exStyle, dpi)) {
        return;
    }
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

TRect WorkArea(const RECT& rect) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    RECT work{};
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
        work = info.rcWork;
    } else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        return {};
    }
    return {work.left, work.top, work.right - work.left, work.bottom - work.top};
}

COLORREF ColorToRgb(TColor color) {
    if ((color & 0x80000000u) != 0) {
        return GetSysColor(static_cast<int>(color & 0xFFu));
    }
    return static_cast<COLORREF>(color & 0x00FFFFFFu);
}

} // namespace ui::win32
