
#include "comcd/core/system.h"
#include "comcd/win32/stop.h"

#include "comcd/win32/winsock.h"
#include <windows.h>

namespace comcd {

namespace {

// Windows ends the process once the handler of a console's closing (or of a
// log-off or shutdown) returns, and gives it 5 s at most: the daemon gets
// most of them to let go of the port and say goodbye to the broker.
constexpr DWORD ClosingWaitMs = 4000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        win32::RequestStop("CTRL_C_EVENT");
        return TRUE;
    case CTRL_BREAK_EVENT:
        win32::RequestStop("CTRL_BREAK_EVENT");
        return TRUE;
    case CTRL_CLOSE_EVENT:
        win32::RequestStop("CTRL_CLOSE_EVENT");
        win32::AwaitStopped(ClosingWaitMs);
        return TRUE;
    case CTRL_SHUTDOWN_EVENT:
        win32::RequestStop("CTRL_SHUTDOWN_EVENT");
        win32::AwaitStopped(ClosingWaitMs);
        return TRUE;
    default:
        // A log-off is not the daemon's end (a service outlives it).
        return FALSE;
    }
}

} // namespace

unsigned long RaiseDescriptorLimit(unsigned long wanted) {
    // No limit but select()'s sets (winsock.h).
    return wanted < FD_SETSIZE ? wanted : FD_SETSIZE;
}

bool StopOnSignals(EventLoop& loop, std::string& signalName) {
    if (!win32::ListenForStop(loop, signalName)) {
        return false;
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    return true;
}

bool HasUnixSockets() {
    return false;
}

PlatformHelp PlatformUsage() {
    PlatformHelp help;
    help.synopsis = "             [--listen [ADDRESS:]PORT]";
    help.modes = "       comcd --install-service [OPTIONS] | --uninstall-service\n";
    help.options =
        "  --listen [ADDRESS:]PORT\n"
        "                       serve lircd's protocol on TCP on ADDRESS (default\n"
        "                       127.0.0.1) and PORT (default 8765); any other address\n"
        "                       than loopback lets every host that reaches it send keys\n";
    help.tokenFile = "                       the page's token, made for comcd's account and the\n"
                     "                       administrators alone when FILE does not exist;\n"
                     "                       default %APPDATA%\\comc\\http-token (the service's:\n"
                     "                       %ProgramData%\\comc\\http-token)\n";
    help.modeOptions =
        "  --install-service [OPTIONS]\n"
        "                       install comcd as the service \"comcd\", started with\n"
        "                       Windows and run with OPTIONS (as administrator); its\n"
        "                       log is %ProgramData%\\comc\\comcd.log\n"
        "  --uninstall-service  stop the service \"comcd\" and remove it\n"
        "  --service            run as the service (the service manager's command)\n";
    return help;
}

} // namespace comcd
