// The Windows entry; its arguments and the command line are not used.
#include "app/start.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
    return StartPanel();
}
