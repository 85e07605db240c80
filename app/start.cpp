#include "app/start.h"

#include "comc/comc.h"
#include "ui/application.h"

#include <exception>

int StartPanel() {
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
