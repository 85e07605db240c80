// The program's start-up, the same on every platform.
#pragma once

// Creates the application object and the main window, runs the message loop
// until the window is closed; an exception that escapes is shown. Returns 0.
int StartPanel();
