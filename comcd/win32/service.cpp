#include "comcd/win32/service.h"

#include "comcd/core/daemon.h"
#include "comcd/core/options.h"
#include "comcd/win32/command_line.h"
#include "comcd/win32/log_file.h"
#include "comcd/win32/machine_folder.h"
#include "comcd/win32/stop.h"
#include "host/host.h"
#include "text/long_option.h"
#include "text/wide.h"

#include "comcd/win32/winsock.h"

#include <atomic>
#include <cstdio>
#include <windows.h>

namespace comcd::win32 {

namespace {

// Low rights: the service needs the port and loopback, nothing of the system.
constexpr const wchar_t* ServiceAccount = L"NT AUTHORITY\\LocalService";
constexpr DWORD StopWaitHintMs = 10000;
constexpr DWORD UninstallWaitMs = 30000;

std::vector<std::string> serviceOptions;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
// Reports come from the service's thread and the control handler's.
std::atomic<DWORD> checkPoint{0};

void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD specificCode = 0) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwServiceSpecificExitCode = specificCode;
    status.dwWaitHint = state == SERVICE_STOP_PENDING ? StopWaitHintMs : 0;
    status.dwCheckPoint = ++checkPoint;
    SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI OnControl(DWORD control, DWORD /*type*/, void* /*data*/, void* /*context*/) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        Report(SERVICE_STOP_PENDING);
        RequestStop("SERVICE_CONTROL_STOP");
        return NO_ERROR;
    case SERVICE_CONTROL_SHUTDOWN:
        Report(SERVICE_STOP_PENDING);
        RequestStop("SERVICE_CONTROL_SHUTDOWN");
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD /*argc*/, wchar_t** /*argv*/) {
    statusHandle = RegisterServiceCtrlHandlerExW(ServiceName, OnControl, nullptr);
    if (statusHandle == nullptr) {
        return;
    }
    Report(SERVICE_RUNNING);
    const int exitStatus = Main(serviceOptions);
    Stopped();
    Report(SERVICE_STOPPED, exitStatus == ExitStopped ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR,
           static_cast<DWORD>(exitStatus));
}

bool GivesOption(const std::vector<std::string>& options, const char* name) {
    for (const std::string& option : options) {
        if (text::SplitLongOption(option).name == name) {
            return true;
        }
    }
    return false;
}

int Fail(const std::string& what, DWORD code) {
    std::fprintf(stderr, "comcd: %s: %s\n", what.c_str(), SystemMessage(code).c_str());
    return ExitFailed;
}

// The service manager's own words for the most likely faults.
int ManagerFailure(const std::string& what) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED) {
        std::fprintf(stderr, "comcd: %s: only an administrator may (run it as administrator)\n",
                     what.c_str());
        return ExitFailed;
    }
    return Fail(what, code);
}

std::wstring ThisExecutable() {
    return text::Widen(host::ExecutablePath());
}

} // namespace

int RunService(std::vector<std::string> options) {
    const std::string folder = MachineFolder();
    if (MakeMachineFolder()) {
        LogToFile(folder + "\\comcd.log");
    }
    // A service has no profile of the user who set it up: its caption file,
    // unless one is named, is the machine's (else, as the panel's, beside the
    // executable).
    const std::string machineCaptions = folder + "\\comc.ini";
    if (!GivesOption(options, "--caption-file") && !folder.empty() &&
        host::IsRegularFile(machineCaptions)) {
        options.push_back("--caption-file");
        options.push_back(machineCaptions);
    }
    // Its page's token likewise, in a file only the service and the
    // administrators may read.
    if (GivesOption(options, "--http") && !GivesOption(options, "--http-token-file") &&
        !folder.empty()) {
        options.push_back("--http-token-file");
        options.push_back(folder + "\\http-token");
    }
    serviceOptions = std::move(options);
    wchar_t name[] = L"comcd";
    const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        const DWORD code = GetLastError();
        if (code == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
            std::fputs("comcd: --service is what the service manager runs; in a console, run "
                       "comcd without it\n",
                       stderr);
            return ExitUsage;
        }
        return Fail("cannot run as a service", code);
    }
    return ExitStopped;
}

int InstallService(const std::vector<std::string>& options) {
    const ParseResult parsed = ParseOptions(options);
    if (!parsed.error.empty() || parsed.options.help || parsed.options.version) {
        std::fprintf(stderr,
                     "comcd: --install-service: %s\nTry 'comcd --help' for more information.\n",
                     parsed.error.empty() ? "takes the daemon's options, not --help or --version"
                                          : parsed.error.c_str());
        return ExitUsage;
    }
    std::wstring command = QuoteArgument(ThisExecutable()) + L" --service";
    for (const std::string& option : options) {
        command += L' ' + QuoteArgument(text::Widen(option));
    }
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (manager == nullptr) {
        return ManagerFailure("cannot install the service");
    }
    const SC_HANDLE service = CreateServiceW(
        manager, ServiceName, L"comcd (comc's remote-control unit for LIRC and home automation)",
        SERVICE_CHANGE_CONFIG, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
        command.c_str(), nullptr, nullptr, nullptr, ServiceAccount, L"");
    if (service == nullptr) {
        const DWORD code = GetLastError();
        CloseServiceHandle(manager);
        if (code == ERROR_SERVICE_EXISTS) {
            std::fputs("comcd: the service comcd is installed already (--uninstall-service "
                       "removes it)\n",
                       stderr);
            return ExitFailed;
        }
        SetLastError(code);
        return ManagerFailure("cannot install the service");
    }
    wchar_t about[] = L"Holds the remote-control unit's serial port and serves its keys to LIRC "
                      L"clients on TCP, MQTT and the web page.";
    SERVICE_DESCRIPTIONW description{about};
    ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    // Made here, with an administrator's rights, for the service's log.
    MakeMachineFolder();
    std::printf("comcd: installed the service comcd, started with Windows from now on: %s\n"
                "comcd: start it now with: net start comcd\n",
                text::Narrow(command).c_str());
    return ExitStopped;
}

int UninstallService() {
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr) {
        return ManagerFailure("cannot remove the service");
    }
    const SC_HANDLE service =
        OpenServiceW(manager, ServiceName, DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (service == nullptr) {
        const DWORD code = GetLastError();
        CloseServiceHandle(manager);
        if (code == ERROR_SERVICE_DOES_NOT_EXIST) {
            std::fputs("comcd: the service comcd is not installed\n", stderr);
            return ExitFailed;
        }
        SetLastError(code);
        return ManagerFailure("cannot remove the service");
    }
    SERVICE_STATUS now{};
    if (QueryServiceStatus(service, &now) && now.dwCurrentState != SERVICE_STOPPED) {
        ControlService(service, SERVICE_CONTROL_STOP, &now);
        for (DWORD waited = 0; waited < UninstallWaitMs && QueryServiceStatus(service, &now) &&
                               now.dwCurrentState != SERVICE_STOPPED;
             waited += 250) {
            Sleep(250);
        }
    }
    const bool deleted = DeleteService(service) != 0;
    const DWORD code = GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    if (!deleted) {
        return Fail("cannot remove the service", code);
    }
    std::puts(now.dwCurrentState == SERVICE_STOPPED ? "comcd: removed the service comcd"
                                                    : "comcd: the service comcd is removed once "
                                                      "it has stopped");
    return ExitStopped;
}

} // namespace comcd::win32
