// comcd on POSIX: the standard streams made safe, then the daemon's core.
#include "comcd/core/daemon.h"
#include "host/standard_streams.h"

int main(int argc, char** argv) {
    host::OpenStandardStreams();
    return comcd::Main({argv + 1, argv + argc});
}
