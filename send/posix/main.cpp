// comc-send on Linux: arguments and output are UTF-8 already.
#include "send/run.h"

int main(int argc, char** argv) {
    return send::RunSend({argv + 1, argv + argc});
}
