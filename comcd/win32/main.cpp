// comcd on Windows, a console program: the command line as UTF-16, Winsock
// started, then the daemon's core; or, by the first argument, the service's
// ways to run (service.h).
#include "comcd/core/daemon.h"
#include "comcd/win32/service.h"
#include "comcd/win32/stop.h"
#include "text/wide.h"

#include "comcd/win32/winsock.h"

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(text::Narrow(argv[i]));
    }
    WSADATA winsock{};
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        std::fputs("comcd: cannot start Winsock\n", stderr);
        return comcd::ExitFailed;
    }
    const std::string mode = args.empty() ? std::string() : args.front();
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (mode == "--service") {
        return comcd::win32::RunService(rest);
    }
    if (mode == "--install-service") {
        return comcd::win32::InstallService(rest);
    }
    if (mode == "--uninstall-service") {
        if (!rest.empty()) {
            std::fputs("comcd: --uninstall-service takes no other option\n", stderr);
            return comcd::ExitUsage;
        }
        return comcd::win32::UninstallService();
    }
    const int status = comcd::Main(args);
    comcd::win32::Stopped();
    return status;
}
