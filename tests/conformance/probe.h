// What the conformance cases need from a backend beyond the ui/ interface:
// letting its GUI run, acting as a user does, and reading what the screen
// shows. Each backend has its own file (qt/, win32/), chosen by the build.
#pragma once

#include "ui/button.h"
#include "ui/combobox.h"
#include "ui/form.h"
#include "ui/radiogroup.h"

#include <functional>
#include <string>

namespace conformance {

// Runs the platform's events until `done` holds or `milliseconds` pass;
// returns whether `done` held. Without `done`, runs them for the whole time.
bool RunEvents(int milliseconds, const std::function<bool()>& done = nullptr);

// A mouse click, delivered the way the platform delivers one.
void Click(ui::TButton& button);
void ClickItem(ui::TRadioGroup& group, int index);
// The user picks an item from the list.
void ChooseItem(ui::TComboBox& box, int index);

// Gives the control the keyboard focus, in an active window.
void Focus(ui::TControl& control);
// Tab pressed on the focused control, handled as the program's loop does.
void PressTab(ui::TForm& form);
bool HasFocus(const ui::TControl& control);

// The text the native control shows.
std::string ShownText(const ui::TControl& control);
bool ShownEnabled(const ui::TControl& control);

// Where a radio button sits, in the form's client pixels.
struct Box {
    int left, top, width, height;
};
Box ItemBox(const ui::TRadioGroup& group, int index);

} // namespace conformance
