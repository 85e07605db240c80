#include "ui/timer.h"

#include "ui/win32/native.h"

namespace ui {

namespace win32 {

namespace {

LRESULT CALLBACK TimerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        auto* native = reinterpret_cast<TTimer::Native*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (native != nullptr) {
            Dispatch(native->timer.OnTimer, &native->timer);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

const wchar_t* TimerClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TimerProc;
        wc.hInstance = Instance();
        wc.lpszClassName = L"ComcTimer";
        return RegisterClassExW(&wc);
    }();
    return reinterpret_cast<const wchar_t*>(static_cast<ULONG_PTR>(atom));
}

} // namespace win32

// Each timer has a message-only window of its own to receive WM_TIMER.
TTimer::Native::Native(TTimer& owner) : timer(owner) {
    hwnd = CreateWindowExW(0, win32::TimerClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           win32::Instance(), nullptr);
    if (hwnd != nullptr) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    Apply();
}

TTimer::Native::~Native() {
    if (hwnd != nullptr) {
        KillTimer(hwnd, 1);
        DestroyWindow(hwnd);
    }
}

void TTimer::Native::Apply() {
    if (hwnd == nullptr) {
        return;
    }
    KillTimer(hwnd, 1);
    if (enabled && interval > 0) {
        SetTimer(hwnd, 1, static_cast<UINT>(interval), nullptr);
    }
}

// Like the class library's timer: on, with a 1000 ms interval, until told otherwise.
TTimer::TTimer(TComponent* Owner) : TComponent(Owner), native_(std::make_unique<Native>(*this)) {}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    if (native_->enabled != enabled) {
        native_->enabled = enabled;
        native_->Apply();
    }
}

bool TTimer::Enabled() const {
    return native_->enabled;
}

void TTimer::SetInterval(int milliseconds) {
    if (native_->interval != milliseconds) {
        native_->interval = milliseconds;
        native_->Apply();
    }
}

int TTimer::Interval() const {
    return native_->interval;
}

} // namespace ui
