#include "ui/application.h"

#include "host/host.h"
#include "ui/form.h"
#include "ui/win32/native.h"

#include <commctrl.h>

namespace ui {

using win32::Widen;

namespace {

// The title of message boxes: the executable's name without its extension.
std::wstring Title(const TApplication& application) {
    std::wstring name = Widen(application.ExeName());
    const std::size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        name.erase(0, slash + 1);
    }
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

} // namespace

// The Win32 backend keeps no state of its own here.
void TApplication::NativeDeleter::operator()(Native* native) const {
    delete native;
}

void TApplication::Initialize() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
}

void TApplication::Run() {
    if (mainForm_ == nullptr) {
        return;
    }
    mainForm_->Show();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab, arrow keys and Space work in a form as in any dialog.
        const HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (win32::IsFormWindow(root) && IsDialogMessageW(root, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::string TApplication::ExeName() const {
    return host::ExecutablePath();
}

namespace {

HWND BoxOwner(const TForm* mainForm) {
    if (mainForm == nullptr || !mainForm->Visible()) {
        return nullptr;
    }
    return mainForm->native().hwnd;
}

} // namespace

void TApplication::ShowException(const std::string& message) {
    MessageBoxW(BoxOwner(mainForm_), Widen(message).c_str(), Title(*this).c_str(),
                MB_OK | MB_ICONERROR);
}

void TApplication::MessageBox(const std::string& text, const std::string& caption) {
    MessageBoxW(BoxOwner(mainForm_), Widen(text).c_str(), Widen(caption).c_str(), MB_OK);
}

void TApplication::ErrorBox(const std::string& text, const std::string& caption) {
    MessageBoxW(BoxOwner(mainForm_), Widen(text).c_str(), Widen(caption).c_str(),
                MB_OK | MB_ICONERROR);
}

} // namespace ui
