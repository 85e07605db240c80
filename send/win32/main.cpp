// comc-send on Windows, a console program: the command line comes as UTF-16,
// so captions typed in any console code page arrive intact.
#include "send/run.h"
#include "text/wide.h"

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(text::Narrow(argv[i]));
    }
    return send::RunSend(args);
}
