// Finding and describing another process's windows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "json.h"

// How long one message to the panel may take before the driver gives up.
constexpr UINT MessageBound = 10000; // ms

std::wstring ClassOf(HWND hwnd);
// The window's text as the window itself reports it (WM_GETTEXT).
std::wstring TextOf(HWND hwnd);

// The visible top-level window with this class and caption, waiting up to
// `timeoutMs` for it to appear; null when it does not.
HWND FindTopLevel(const std::wstring& windowClass, const std::wstring& caption, DWORD timeoutMs);

// All descendants of `parent`, in Z order (which is the tab order).
std::vector<HWND> Children(HWND parent);

// The child of `parent` with this class and exact text; null when none or several.
HWND FindChild(HWND parent, const std::wstring& windowClass, const std::wstring& text);

// The control that has the keyboard focus in the thread of `window`.
HWND FocusOf(HWND window);

// The combo box's items as its list holds them, a JSON array.
std::string ComboItems(HWND combo);

JsonLine DescribeWindow(HWND hwnd);
JsonLine DescribeChild(HWND parent, HWND child, HWND focus);
