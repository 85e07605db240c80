// Opens a device for the unit the way the panel does, from a process of its
// own (the tests run it as an ordinary user): prints "opened", or the reason
// it was refused, then lets the port go. With --hold it keeps the port until
// its standard input closes.
#include "comc/form1_text.h"
#include "serial/unit_port.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    const bool hold = argc == 3 && std::strcmp(argv[2], "--hold") == 0;
    if (argc != 2 && !hold) {
        std::fprintf(stderr, "usage: %s DEVICE [--hold]\n", argv[0]);
        return 2;
    }
    serial::OpenFailure failure;
    const serial::Handle port = serial::OpenUnitPort(argv[1], serial::RemoteControlUnit, &failure);
    std::puts(port != nullptr ? "opened" : form1::OpenFailureText(failure).c_str());
    std::fflush(stdout);
    if (port == nullptr) {
        return 1;
    }
    char ignored = 0;
    while (hold && read(STDIN_FILENO, &ignored, 1) > 0) {
    }
    serial::Close(port);
    return 0;
}
