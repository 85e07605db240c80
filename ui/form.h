// A top-level window that owns and parents its controls.
#pragma once

#include "ui/component.h"
#include "ui/graphics.h"

#include <memory>
#include <string>

namespace ui {

// A new form is hidden, sizeable (bsSizeable), fsNormal, at 96 design pixels
// per inch; its controls go when it goes.
class TForm : public TComponent {
public:
    explicit TForm(TComponent* Owner);
    ~TForm() override;

    void SetCaption(const std::string& caption);
    std::string Caption() const;
    // Outer position of the window on the screen.
    void SetPosition(int left, int top);
    int Left() const;
    int Top() const;
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;
    // bsDialog: a fixed frame with a title and a close box, nothing to
    // resize, minimise or maximise with.
    void SetBorderStyle(TFormBorderStyle style);
    // fsStayOnTop: above every window that is not itself on top.
    void SetFormStyle(TFormStyle style);
    void SetColor(TColor color);
    void SetFont(const TFont& font);
    // Coordinates given to the form and its controls are in pixels at this
    // density; the backend scales them to the display.
    void SetPixelsPerInch(int dpi);

    // Shows the window; closing the main form ends Application->Run().
    void Show();
    bool Visible() const;

    // Raised once after construction, when the form and its fixed controls exist.
    TNotifyEvent OnCreate;
    void DoCreate();

    struct Native;
    Native& native() const { return *native_; }

private:
    std::unique_ptr<Native> native_;
};

} // namespace ui
