#include "ui/form.h"

#include "ui/screen_fit.h"
#include "ui/win32/native.h"

#include <algorithm>

namespace ui {

using win32::Widen;

namespace win32 {

namespace {

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* native = static_cast<TForm::Native*>(create->lpCreateParams);
        native->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native));
    }
    auto* native = reinterpret_cast<TForm::Native*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (native == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    LRESULT result = 0;
    // An exception must not unwind through the system's frames.
    Guarded([&] { result = native->Handle(message, wParam, lParam); });
    return result;
}

ATOM FormAtom() {
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = FormProc;
        wc.hInstance = Instance();
        wc.hIcon = LoadIconW(Instance(), L"MAINICON");
        wc.hIconSm = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), 0));
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = L"ComcForm";
        return RegisterClassExW(&wc);
    }();
    return atom;
}

} // namespace

const wchar_t* FormClass() {
    return reinterpret_cast<const wchar_t*>(static_cast<ULONG_PTR>(FormAtom()));
}

bool IsFormWindow(HWND hwnd) {
    return hwnd != nullptr && GetClassLongPtrW(hwnd, GCW_ATOM) == FormAtom();
}

} // namespace win32

// --- TForm::Native ------------------------------------------------------------

TForm::Native::Native(TForm& owner) : form(owner) {
    CreateWindowExW(ExStyle(), win32::FormClass(), L"", Style(), 0, 0, 0, 0, nullptr, nullptr,
                    win32::Instance(), this);
    dpi = win32::WindowDpi(hwnd);
    MakeFont();
    MakeBrush();
}

TForm::Native::~Native() {
    if (hwnd != nullptr) {
        DestroyWindow(hwnd);
    }
    for (TControl* control : controls) {
        control->native().form = nullptr;
    }
    if (hfont != nullptr) {
        DeleteObject(hfont);
    }
    if (ownsBrush && brush != nullptr) {
        DeleteObject(brush);
    }
}

void TForm::Native::Attach(TControl& control) {
    TControl::Native& child = control.native();
    child.form = this;
    controls.push_back(&control);
    if (childrenCreated) {
        child.CreateWindows();
        ApplyZOrder();
    } else {
        child.Layout();
    }
}

void TForm::Native::Detach(TControl& control) {
    TControl::Native& child = control.native();
    controls.erase(std::remove(controls.begin(), controls.end(), &control), controls.end());
    child.DestroyWindows();
    child.form = nullptr;
}

// `position` counts the controls that take the focus, as a tab order does.
void TForm::Native::MoveInTabOrder(TControl& control, int position) {
    const auto current = std::find(controls.begin(), controls.end(), &control);
    if (current == controls.end() || !control.native().TakesFocus()) {
        return;
    }
    controls.erase(current);
    auto place = controls.begin();
    for (int seen = 0; place != controls.end(); ++place) {
        if ((*place)->native().TakesFocus()) {
            if (seen == position) {
                break;
            }
            ++seen;
        }
    }
    controls.insert(place, &control);
    ApplyZOrder();
}

// The dialog manager walks the children in Z order, so it follows the tab order.
void TForm::Native::ApplyZOrder() {
    HWND previous = HWND_TOP;
    for (TControl* control : controls) {
        for (HWND window : control->native().Windows()) {
            if (window == nullptr) {
                continue;
            }
            SetWindowPos(window, previous, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
            previous = window;
        }
    }
}

void TForm::Native::CreateChildren() {
    if (childrenCreated || hwnd == nullptr) {
        return;
    }
    childrenCreated = true;
    for (TControl* control : controls) {
        control->native().CreateWindows();
    }
    ApplyZOrder();
}

DWORD TForm::Native::Style() const {
    if (borderStyle == bsDialog) {
        return WS_POPUP | WS_CAPTION | WS_SYSMENU;
    }
    return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
}

DWORD TForm::Native::ExStyle() const {
    DWORD exStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    if (borderStyle == bsDialog) {
        exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    }
    return exStyle;
}

void TForm::Native::ApplyStyle() {
    if (hwnd == nullptr) {
        return;
    }
    const LONG_PTR visible = GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE;
    const LONG_PTR topmost = GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST;
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(Style()) | visible);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(ExStyle()) | topmost);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::Native::ApplyStayOnTop() {
    if (hwnd != nullptr) {
        SetWindowPos(hwnd, formStyle == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Puts the window's outer corner at the designed place, or as near to it as
// the work area of its monitor allows, with the client area at the design
// size scaled to the monitor. A move onto a monitor of another density
// rescales the form and places it once more.
void TForm::Native::Place() {
    if (hwnd == nullptr) {
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        RECT outer{0, 0, Scale(clientWidth), Scale(clientHeight)};
        win32::AdjustWindowRectForDpi(outer, Style(), ExStyle(), dpi);
        const int width = outer.right - outer.left;
        const int height = outer.bottom - outer.top;
        const RECT designed{designedLeft, designedTop, designedLeft + width, designedTop + height};
        const TRect fitted =
            FitInside(designedLeft, designedTop, width, height, win32::WorkArea(designed));
        SetWindowPos(hwnd, nullptr, fitted.Left, fitted.Top, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        const int monitorDpi = win32::WindowDpi(hwnd);
        if (monitorDpi == dpi) {
            return;
        }
        SetDpi(monitorDpi);
    }
}

void TForm::Native::SetDpi(int newDpi) {
    if (newDpi == dpi || newDpi <= 0) {
        return;
    }
    dpi = newDpi;
    MakeFont();
    LayoutChildren();
}

void TForm::Native::MakeFont() {
    const HFONT previous = hfont;
    const int fontHeight = font.Height < 0 ? -Scale(-font.Height) : Scale(font.Height);
    hfont = CreateFontW(fontHeight, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL,
                        font.Italic ? TRUE : FALSE, FALSE, FALSE, font.Charset, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        Widen(font.Name).c_str());
    for (TControl* control : controls) {
        control->native().ApplyFont();
    }
    if (previous != nullptr) {
        DeleteObject(previous);
    }
}

void TForm::Native::MakeBrush() {
    if (ownsBrush && brush != nullptr) {
        DeleteObject(brush);
    }
    if ((color & 0x80000000u) != 0) {
        brush = GetSysColorBrush(static_cast<int>(color & 0xFFu));
        ownsBrush = false;
    } else {
        brush = CreateSolidBrush(win32::ColorToRgb(color));
        ownsBrush = true;
    }
    if (hwnd != nullptr) {
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void TForm::Native::LayoutChildren() {
    for (TControl* control : controls) {
        control->native().Layout();
    }
}

LRESULT TForm::Native::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const auto child = reinterpret_cast<HWND>(lParam);
        if (child != nullptr && GetParent(child) == hwnd) {
            auto* control =
                reinterpret_cast<TControl::Native*>(GetWindowLongPtrW(child, GWLP_USERDATA));
            if (control != nullptr) {
                control->Command(child, HIWORD(wParam));
            }
        }
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, win32::ColorToRgb(font.Color));
        SetBkColor(dc, win32::ColorToRgb(color));
        return reinterpret_cast<LRESULT>(brush);
    }
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_ACTIVATE:
        // Like a dialog: the focus leaves with the window and comes back to
        // the control that had it, or to the first tab stop.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus != nullptr && IsChild(hwnd, focus)) {
                lastFocus = focus;
            }
        } else {
            HWND target = lastFocus != nullptr && IsWindow(lastFocus) && IsChild(hwnd, lastFocus)
                              ? lastFocus
                              : GetNextDlgTabItem(hwnd, nullptr, FALSE);
            if (target != nullptr) {
                SetFocus(target);
            }
        }
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetDpi(HIWORD(wParam));
        RECT outer{0, 0, Scale(clientWidth), Scale(clientHeight)};
        win32::AdjustWindowRectForDpi(outer, Style(), ExStyle(), dpi);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, outer.right - outer.left,
                     outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY:
        // The system destroys the children with the form.
        for (TControl* control : controls) {
            control->native().ForgetWindows();
        }
        childrenCreated = false;
        if (Application != nullptr && Application->MainForm() == &form) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        hwnd = nullptr;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// --- TForm ----------------------------------------------------------------------

TForm::TForm(TComponent* Owner) : TComponent(Owner), native_(std::make_unique<Native>(*this)) {}

// The owned controls go while the form's window still exists.
TForm::~TForm() {
    DestroyComponents();
}

void TForm::SetCaption(const std::string& caption) {
    native_->caption = caption;
    if (native_->hwnd != nullptr) {
        SetWindowTextW(native_->hwnd, Widen(caption).c_str());
    }
}

std::string TForm::Caption() const {
    return native_->caption;
}

void TForm::SetPosition(int left, int top) {
    native_->designedLeft = left;
    native_->designedTop = top;
    native_->Place();
}

int TForm::Left() const {
    RECT outer{0, 0, 0, 0};
    if (native_->hwnd != nullptr) {
        GetWindowRect(native_->hwnd, &outer);
    }
    return outer.left;
}

int TForm::Top() const {
    RECT outer{0, 0, 0, 0};
    if (native_->hwnd != nullptr) {
        GetWindowRect(native_->hwnd, &outer);
    }
    return outer.top;
}

void TForm::SetClientSize(int width, int height) {
    native_->clientWidth = width;
    native_->clientHeight = height;
    native_->Place();
}

int TForm::ClientWidth() const {
    return native_->clientWidth;
}
int TForm::ClientHeight() const {
    return native_->clientHeight;
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    native_->borderStyle = style;
    native_->ApplyStyle();
    native_->Place();
}

void TForm::SetFormStyle(TFormStyle style) {
    native_->formStyle = style;
    native_->ApplyStayOnTop();
}

void TForm::SetColor(TColor color) {
    native_->color = color;
    native_->MakeBrush();
}

void TForm::SetFont(const TFont& font) {
    native_->font = font;
    native_->MakeFont();
}

void TForm::SetPixelsPerInch(int dpi) {
    if (dpi > 0) {
        native_->designDpi = dpi;
        native_->MakeFont();
        native_->LayoutChildren();
        native_->Place();
    }
}

void TForm::Show() {
    native_->CreateChildren();
    if (native_->hwnd != nullptr) {
        ShowWindow(native_->hwnd, SW_SHOWNORMAL);
        UpdateWindow(native_->hwnd);
    }
}

bool TForm::Visible() const {
    return native_->hwnd != nullptr && IsWindowVisible(native_->hwnd) != FALSE;
}

void TForm::DoCreate() {
    Dispatch(OnCreate, this);
}

} // namespace ui
