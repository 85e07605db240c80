// What each class of the layer holds on the Qt side.
#pragma once

#include "ui/application.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/qt/end_on_signal.h"
#include "ui/timer.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>

namespace ui {

// Each control class has its own kind, defined beside the class.
struct TControl::Native {
    explicit Native(QWidget* w) : widget(w) {}
    virtual ~Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    // Guarded: the form's window deletes its child widgets when it goes first.
    QPointer<QWidget> widget;

    // The caption as the widget shows it.
    virtual void SetCaption(const QString& caption) = 0;
    virtual QString Caption() const = 0;
    // Sizes the widget to its content where the class asks for that; called
    // whenever the caption, the bounds or the parent (and so the font) change.
    virtual void Fit() {}
};

namespace qt {
class TitleBar;
}

struct TForm::Native {
    // Where the platform leaves a fixed dialog's decorations to the program,
    // the top-level window: the title bar above the client area. Gone after
    // the client area.
    std::unique_ptr<QWidget> frame;
    qt::TitleBar* titleBar = nullptr;
    // The client area, which the controls sit in; the top-level window too
    // unless there is a frame.
    std::unique_ptr<QWidget> window;
    QWidget* TopLevel() const { return frame != nullptr ? frame.get() : window.get(); }
    // Puts the client area in a frame of the program's own, or takes it out.
    void Frame(bool own);
    void FitFrame();
    double scale = 1.0; // design pixels to Qt's logical pixels
    // The outer corner the form was given; the window sits there where the
    // screen has room for it, and as near to it as the screen allows elsewhere.
    int designedLeft = 0;
    int designedTop = 0;
    // Set once a window manager has framed the window: its outer size is known.
    bool framed = false;
    std::unique_ptr<QObject> frameWatch;
    // Moves the window to the designed corner, or as near as fits the screen.
    void Place();
    std::map<int, QPointer<QWidget>> tabOrder;
};

struct TTimer::Native {
    QTimer timer;
    bool enabled = true;
    // Starts or stops the Qt timer to match the settings.
    void Apply();
};

struct TApplication::Native {
    std::unique_ptr<QApplication> app; // null when a QApplication already existed
    // While the message loop runs and until the windows are freed after it.
    std::unique_ptr<qt::EndOnSignal> ending;
};

namespace qt {

// The widget behind a control or form, for the backend and for tests.
inline QWidget* Widget(const TControl& control) {
    return control.native().widget;
}
inline QWidget* Widget(const TForm& form) {
    return form.native().window.get();
}

// Design pixels of `form` to Qt's logical pixels.
int Scaled(const TForm* form, int pixels);
int Unscaled(const TForm* form, int pixels);

} // namespace qt
} // namespace ui
