// Start-up: the application object, the main window, the message loop.
#include "comc/comc.h"
#include "ui/application.h"

#include <exception>

int main() {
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
