// The application object: start-up, the message loop and message boxes.
#pragma once

#include "ui/component.h"

#include <memory>
#include <string>

namespace ui {

class TForm;

// One per program; `Application` points at it while it lives. Freed, it frees
// its forms first.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the platform's GUI; the command line is never consulted.
    void Initialize();

    // Creates a form owned by the application; `ref` is set before the form's
    // OnCreate runs, so handlers can reach the form through it. The first form
    // created becomes the main form.
    template <typename T> void CreateForm(T*& ref) {
        T* form = new T(this);
        ref = form;
        Adopt(form);
    }

    // Shows the main form and runs the message loop until it is closed;
    // returns at once when there is no form. On Linux SIGTERM, SIGHUP and
    // SIGINT end the loop the same way, and the program ends by that signal
    // once the application object has freed its forms.
    void Run();
    TForm* MainForm() const { return mainForm_; }

    // Full path of the running executable.
    std::string ExeName() const;

    // Modal box with an error icon and one OK button, over the main form.
    void ShowException(const std::string& message);

    // Modal box with one OK button over the main form.
    void MessageBox(const std::string& text, const std::string& caption);
    // The same with an error icon.
    void ErrorBox(const std::string& text, const std::string& caption);

    // Backend state, made by Initialize where the backend needs any.
    struct Native;
    struct NativeDeleter {
        void operator()(Native* native) const;
    };

private:
    void Adopt(TForm* form);
    std::unique_ptr<Native, NativeDeleter> native_;
    TForm* mainForm_ = nullptr;
};

extern TApplication* Application;

} // namespace ui
