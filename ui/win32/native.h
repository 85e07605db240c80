// Backend state of the Win32 class layer: what each control, form and timer
// keeps beside its window handles. Private to ui/win32/.
#pragma once

// The layer's headers come first: <windows.h> defines macros with the names
// of some of their constants (DEFAULT_CHARSET, GB2312_CHARSET, MessageBox).
#include "text/wide.h"
#include "ui/application.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/graphics.h"
#include "ui/screen_fit.h"
#include "ui/timer.h"

#include <windows.h>
#undef MessageBox

#include <string>
#include <vector>

namespace ui::win32 {

// The layer's text is UTF-8; the windows take UTF-16.
using text::Narrow;
using text::Widen;

HINSTANCE Instance();

// Window classes of the layer, registered on first use.
const wchar_t* FormClass();
const wchar_t* TimerClass();
bool IsFormWindow(HWND hwnd);

// Pixels per inch of the monitor the window is on (the system's when the
// per-monitor query is unavailable).
int WindowDpi(HWND hwnd);
// The outer rectangle for a client rectangle at the given density.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi);
// The work area (the desktop without the task bar) of the monitor `rect`
// lies on, or of the one nearest to it.
TRect WorkArea(const RECT& rect);

COLORREF ColorToRgb(TColor color);

} // namespace ui::win32

namespace ui {

// A control keeps its settings here, in the form's design pixels, and creates
// its windows when the form first shows (or at once if the form already has).
struct TControl::Native {
    explicit Native(TControl& owner) : control(owner) {}
    virtual ~Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    TControl& control;
    TForm::Native* form = nullptr; // the parent form while both live
    HWND hwnd = nullptr;           // the control's main window
    int left = 0, top = 0, width = 0, height = 0;
    std::string caption;
    bool enabled = true;
    int pendingTabOrder = -1; // asked for before the control had a parent

    virtual void CreateWindows() = 0;
    virtual void DestroyWindows();
    // The system destroyed the windows together with the form.
    virtual void ForgetWindows();
    // The control's windows in tab order.
    virtual std::vector<HWND> Windows() const;
    virtual bool TakesFocus() const { return true; }
    virtual void Layout();
    // The caption as TControl sets and reports it.
    virtual void SetCaption(const std::string& text);
    virtual std::string Caption() const { return caption; }
    virtual void ApplyCaption();
    virtual void ApplyEnabled();
    virtual void ApplyFont();
    // A notification (WM_COMMAND code) from one of the control's windows.
    virtual void Command(HWND /*from*/, int /*code*/) {}

protected:
    // Creates one child window of the parent form tagged with this control.
    HWND CreateChild(const wchar_t* windowClass, const std::wstring& text, DWORD style);
    void PlaceWindow(HWND window, int x, int y, int w, int h) const; // design pixels
};

struct TForm::Native {
    explicit Native(TForm& owner);
    ~Native();
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    TForm& form;
    HWND hwnd = nullptr;
    std::string caption;
    int clientWidth = 0, clientHeight = 0; // design pixels
    // The outer corner the form was given (screen pixels); the window sits
    // there where the monitor's work area has room for it.
    int designedLeft = 0, designedTop = 0;
    TFormBorderStyle borderStyle = bsSizeable;
    TFormStyle formStyle = fsNormal;
    TColor color = clBtnFace;
    HBRUSH brush = nullptr;
    bool ownsBrush = false;
    TFont font;
    HFONT hfont = nullptr;
    int designDpi = 96;
    int dpi = 96;
    bool childrenCreated = false;
    std::vector<TControl*> controls; // in tab order
    HWND lastFocus = nullptr;
    int nextId = 100;

    int Scale(int value) const { return MulDiv(value, dpi, designDpi); }
    int Unscale(int value) const { return MulDiv(value, designDpi, dpi); }

    void Attach(TControl& control);
    void Detach(TControl& control);
    void MoveInTabOrder(TControl& control, int position);
    void ApplyZOrder();
    void CreateChildren();

    DWORD Style() const;
    DWORD ExStyle() const;
    void ApplyStyle();
    void ApplyStayOnTop();
    void Place();
    void SetDpi(int newDpi);
    void MakeFont();
    void MakeBrush();
    void LayoutChildren();

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
};

struct TTimer::Native {
    explicit Native(TTimer& owner);
    ~Native();
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    TTimer& timer;
    HWND hwnd = nullptr; // message-only window that receives WM_TIMER
    bool enabled = true;
    int interval = 1000;
    void Apply();
};

struct TApplication::Native {};

} // namespace ui
