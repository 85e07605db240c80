// comc-send on Linux: arguments and output are UTF-8 already.
#include "host/standard_streams.h"
#include "send/run.h"

#include <csignal>

int main(int argc, char** argv) {
    host::OpenStandardStreams();
    // Output whose reader has gone is a failed write (WriteOut), not the end
    // of the program with the port still held.
    std::signal(SIGPIPE, SIG_IGN);
    return send::RunSend({argv + 1, argv + argc});
}
