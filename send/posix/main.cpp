// comc-send on Linux: arguments and output are UTF-8 already.
#include "send/run.h"
#include "system/standard_streams.h"

int main(int argc, char** argv) {
    sys::OpenStandardStreams();
    return send::RunSend({argv + 1, argv + argc});
}
