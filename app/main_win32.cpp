// Start-up on Windows: the application object, the main window, the message loop.
#include "comc/comc.h"
#include "ui/application.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <exception>

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
    ui::TApplication application;
    try {
        ui::Application->Initialize();
        ui::Application->CreateForm(Form1);
        ui::Application->Run();
    } catch (const std::exception& e) {
        ui::Application->ShowException(e.what());
    }
    return 0;
}
