// Another instance of the program on the same line: opens the device the way
// the panel does and sends back every byte that arrives, until its standard
// input closes. Its first line of output says "held" or "refused".
#include "tests/support/pty_pair.h"

#include <array>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
        return 2;
    }
    serial::Handle port = serialtest::OpenForUnit(argv[1]);
    std::puts(port != nullptr ? "held" : "refused");
    std::fflush(stdout);
    if (port == nullptr) {
        return 1;
    }
    serial::Overlapped overlapped{};
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 5) > 0) {
            char ignored = 0;
            if (read(STDIN_FILENO, &ignored, 1) <= 0) {
                break;
            }
        }
        serial::Status status;
        if (!serial::ClearError(port, status) || status.cbInQue == 0) {
            continue;
        }
        std::array<std::uint8_t, 1024> buffer{};
        std::uint32_t got = 0;
        serial::Read(port, buffer.data(), static_cast<std::uint32_t>(buffer.size()), got,
                     overlapped);
        std::uint32_t written = 0;
        serial::Write(port, buffer.data(), got, written, overlapped);
    }
    serial::Close(port);
    return 0;
}
