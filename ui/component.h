// Base objects of the class layer: ownership, tags and event dispatch.
//
// The layer is one interface with two backends chosen by the build: Qt
// Widgets (ui/qt/) and the Win32 API (ui/win32/). Each header states what a
// class does on both; a platform difference that has to stay is noted where it
// applies. Files directly in ui/ hold only what both backends share.
// tests/conformance/ runs the same cases against both.
//
// Common rules: text is UTF-8; positions and sizes are in the form's design
// pixels (see TForm::SetPixelsPerInch); every handler runs on the GUI thread,
// through Dispatch, so an exception that escapes it is shown in a message box
// and the program goes on.
#pragma once

#include <functional>
#include <vector>

namespace ui {

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component frees the components it owns when it is freed, newest first;
// one freed earlier leaves its owner's list.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;

    // A number for the program's own use; 0 on a new component.
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

protected:
    // Frees the owned components now; a backend calls it before it tears
    // down the native objects those components live in.
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> owned_;
    int tag_ = 0;
};

// Shows the exception being handled through the application object (nothing
// when there is none). Only for use inside a catch block.
void ShowCurrentException();

// Runs `work`; an exception that escapes it is shown instead of unwinding
// further (into the message loop or the system's frames).
template <typename Work> void Guarded(Work&& work) {
    try {
        work();
    } catch (...) {
        ShowCurrentException();
    }
}

// Runs an event handler, if one is set, under Guarded.
void Dispatch(const TNotifyEvent& handler, TObject* Sender);

} // namespace ui
