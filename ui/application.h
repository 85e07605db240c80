// The application object: start-up, the message loop and exception display.
#pragma once

#include "ui/component.h"

#include <memory>
#include <string>

namespace ui {

class TForm;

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

    // Runs the message loop until the main form is closed.
    void Run();
    TForm* MainForm() const { return mainForm_; }

    // Full path of the running executable.
    std::string ExeName() const;

    void ShowException(const std::string& message);

    // Modal box with one OK button over the main form.
    void MessageBox(const std::string& text, const std::string& caption);

    struct Native;

private:
    void Adopt(TForm* form);
    std::unique_ptr<Native> native_;
    TForm* mainForm_ = nullptr;
};

extern TApplication* Application;

} // namespace ui
