// What the application object does the same on every platform. Nothing here
// calls a platform's API; that is in ui/qt/ and ui/win32/.
#include "ui/application.h"

#include "ui/form.h"

namespace ui {

TApplication* Application = nullptr;

TApplication::TApplication() : TComponent(nullptr) {
    Application = this;
}

// The forms go first, while the application (and the platform's GUI, which
// their windows live in) is still whole.
TApplication::~TApplication() {
    DestroyComponents();
    native_.reset();
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::Adopt(TForm* form) {
    if (mainForm_ == nullptr) {
        mainForm_ = form;
    }
    form->DoCreate();
}

} // namespace ui
