// The port layer on the Win32 communications API, with overlapped I/O.
// The layer's header comes first: <windows.h> defines macros named like its
// constants (NOPARITY, ONESTOPBIT, DTR_CONTROL_DISABLE, ...).
#include "serial/port.h"
#include "host/win32/system_message.h"
#include "text/wide.h"

#include <windows.h>

#include <cstddef>
#include <string>

namespace serial {

// The layer's record is handed to the system as its own OVERLAPPED.
static_assert(sizeof(Overlapped) == sizeof(OVERLAPPED));
static_assert(offsetof(Overlapped, Internal) == offsetof(OVERLAPPED, Internal));
static_assert(offsetof(Overlapped, InternalHigh) == offsetof(OVERLAPPED, InternalHigh));
static_assert(offsetof(Overlapped, Offset) == offsetof(OVERLAPPED, Offset));
static_assert(offsetof(Overlapped, OffsetHigh) == offsetof(OVERLAPPED, OffsetHigh));
static_assert(offsetof(Overlapped, hEvent) == offsetof(OVERLAPPED, hEvent));

struct PortObject {
    HANDLE handle;
    // The settings as the driver last reported them, so that a write-back
    // keeps the reserved words the layer's record does not carry.
    DCB reported;
    // Set by the first call that found the device gone.
    bool gone = false;
    PortLoss loss;
};

namespace {

// How long a read or write may take before it is cancelled. A read asks only
// for bytes already waiting and a write of a few bytes goes out at once; only
// a line held up by the device reaches the bound, and the window must not
// freeze on it.
constexpr DWORD CompletionBound = 150; // ms

OVERLAPPED* System(Overlapped& overlapped) {
    return reinterpret_cast<OVERLAPPED*>(&overlapped);
}

// Completes an operation that ReadFile or WriteFile left pending, so that its
// buffer, count and record are free again when this returns. With no event
// in the record, the port's handle is signalled when the operation ends.
// CancelIo (Windows XP has no CancelIoEx) cancels what this thread started on
// the handle; the program's one thread issues all its port I/O, and no other
// operation is outstanding while this one completes.
// `error` gets the system's code when the operation failed, 0 when it
// failed only because the bound ran out and this cancelled it.
bool Complete(HANDLE handle, OVERLAPPED* overlapped, DWORD& transferred, DWORD& error) {
    const bool cancelled = WaitForSingleObject(handle, CompletionBound) != WAIT_OBJECT_0;
    if (cancelled) {
        CancelIo(handle);
    }
    if (GetOverlappedResult(handle, overlapped, &transferred, TRUE)) {
        return true;
    }
    error = GetLastError();
    if (cancelled && error == ERROR_OPERATION_ABORTED) {
        error = 0;
    }
    return false;
}

bool Transfer(HANDLE handle, OVERLAPPED* overlapped, BOOL started, DWORD& transferred,
              DWORD& error) {
    error = 0;
    if (started) {
        GetOverlappedResult(handle, overlapped, &transferred, FALSE);
        return true;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_IO_PENDING) {
        transferred = 0;
        error = code;
        return false;
    }
    return Complete(handle, overlapped, transferred, error);
}

// The errors a port gives once its device has gone. A USB serial driver
// answers a removed adapter with any of the first ones, depending on the
// driver and on how far its removal has got; an abort the layer did not ask
// for is the driver cancelling what was under way. Wine gives ERROR_NOT_READY
// (EIO) and ERROR_FILE_NOT_FOUND (ENXIO) for a tty that hung up.
bool GoneError(DWORD code) {
    switch (code) {
    case ERROR_BAD_COMMAND:
    case ERROR_ACCESS_DENIED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NOT_READY:
    case ERROR_FILE_NOT_FOUND:
        return true;
    default:
        return false;
    }
}

void ToLineSettings(const DCB& dcb, LineSettings& settings) {
    settings.BaudRate = dcb.BaudRate;
    settings.fBinary = dcb.fBinary != 0;
    settings.fParity = dcb.fParity != 0;
    settings.fOutxCtsFlow = dcb.fOutxCtsFlow != 0;
    settings.fOutxDsrFlow = dcb.fOutxDsrFlow != 0;
    settings.fDtrControl = static_cast<std::uint8_t>(dcb.fDtrControl);
    settings.fDsrSensitivity = dcb.fDsrSensitivity != 0;
    settings.fTXContinueOnXoff = dcb.fTXContinueOnXoff != 0;
    settings.fOutX = dcb.fOutX != 0;
    settings.fInX = dcb.fInX != 0;
    settings.fErrorChar = dcb.fErrorChar != 0;
    settings.fNull = dcb.fNull != 0;
    settings.fRtsControl = static_cast<std::uint8_t>(dcb.fRtsControl);
    settings.fAbortOnError = dcb.fAbortOnError != 0;
    settings.fDummy2 = dcb.fDummy2;
    settings.XonLim = dcb.XonLim;
    settings.XoffLim = dcb.XoffLim;
    settings.ByteSize = dcb.ByteSize;
    settings.Parity = dcb.Parity;
    settings.StopBits = dcb.StopBits;
    settings.XonChar = dcb.XonChar;
    settings.XoffChar = dcb.XoffChar;
    settings.ErrorChar = dcb.ErrorChar;
    settings.EofChar = dcb.EofChar;
    settings.EvtChar = dcb.EvtChar;
}

void ToDcb(const LineSettings& settings, DCB& dcb) {
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = settings.BaudRate;
    dcb.fBinary = settings.fBinary;
    dcb.fParity = settings.fParity;
    dcb.fOutxCtsFlow = settings.fOutxCtsFlow;
    dcb.fOutxDsrFlow = settings.fOutxDsrFlow;
    dcb.fDtrControl = settings.fDtrControl & 3u;
    dcb.fDsrSensitivity = settings.fDsrSensitivity;
    dcb.fTXContinueOnXoff = settings.fTXContinueOnXoff;
    dcb.fOutX = settings.fOutX;
    dcb.fInX = settings.fInX;
    dcb.fErrorChar = settings.fErrorChar;
    dcb.fNull = settings.fNull;
    dcb.fRtsControl = settings.fRtsControl & 3u;
    dcb.fAbortOnError = settings.fAbortOnError;
    dcb.fDummy2 = settings.fDummy2 & 0x1FFFFu;
    dcb.XonLim = settings.XonLim;
    dcb.XoffLim = settings.XoffLim;
    dcb.ByteSize = settings.ByteSize;
    dcb.Parity = settings.Parity;
    dcb.StopBits = settings.StopBits;
    dcb.XonChar = settings.XonChar;
    dcb.XoffChar = settings.XoffChar;
    dcb.ErrorChar = settings.ErrorChar;
    dcb.EofChar = settings.EofChar;
    dcb.EvtChar = settings.EvtChar;
}

OpenFault FaultOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
        return OpenFault::Missing;
    // A COM port another program has open refuses everyone else this way.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return OpenFault::InUse;
    case ERROR_INVALID_NAME:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return OpenFault::NotSerial;
    default:
        return OpenFault::Other;
    }
}

// Notes the device gone when `code` says so; returns false, the failed call's result.
bool Fail(PortObject& port, DWORD code) {
    if (!port.gone && GoneError(code)) {
        port.gone = true;
        port.loss.code = static_cast<long>(code);
        port.loss.message = host::SystemMessage(code);
    }
    return false;
}

void Describe(DWORD code, OpenFailure* failure) {
    if (failure != nullptr) {
        *failure = OpenFailure{};
        failure->fault = FaultOf(code);
        failure->code = static_cast<long>(code);
        failure->message = host::SystemMessage(code);
    }
}

} // namespace

std::string DefaultDeviceName(const std::string& item) {
    return item;
}

Handle Open(const std::string& deviceName, OpenFailure* failure) {
    const HANDLE handle =
        CreateFileA(text::Narrow(text::Widen(deviceName), text::CodePageAnsi).c_str(),
                    GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Describe(GetLastError(), failure);
        if (failure != nullptr) {
            failure->device = deviceName;
        }
        return nullptr;
    }
    auto* port = new PortObject{handle, {}, false, {}};
    port->reported.DCBlength = sizeof(DCB);
    return port;
}

bool SetupQueues(Handle port, std::uint32_t inQueue, std::uint32_t outQueue) {
    return port != nullptr && SetupComm(port->handle, inQueue, outQueue) != FALSE;
}

bool GetLineSettings(Handle port, LineSettings& dcb) {
    if (port == nullptr) {
        return false;
    }
    DCB reported{};
    reported.DCBlength = sizeof(DCB);
    if (!GetCommState(port->handle, &reported)) {
        return false;
    }
    port->reported = reported;
    ToLineSettings(reported, dcb);
    return true;
}

bool SetLineSettings(Handle port, const LineSettings& dcb) {
    if (port == nullptr) {
        return false;
    }
    DCB changed = port->reported;
    ToDcb(dcb, changed);
    return SetCommState(port->handle, &changed) != FALSE;
}

bool ClearError(Handle port, Status& status) {
    status = Status{};
    if (port == nullptr) {
        return false;
    }
    DWORD errors = 0;
    COMSTAT comstat{};
    if (!ClearCommError(port->handle, &errors, &comstat)) {
        return Fail(*port, GetLastError());
    }
    status.Errors = errors;
    status.cbInQue = comstat.cbInQue;
    status.cbOutQue = comstat.cbOutQue;
    return true;
}

bool Read(Handle port, void* buffer, std::uint32_t count, std::uint32_t& got,
          Overlapped& overlapped) {
    got = 0;
    if (port == nullptr) {
        return false;
    }
    DWORD transferred = 0;
    const BOOL started = ReadFile(port->handle, buffer, count, &transferred, System(overlapped));
    DWORD error = 0;
    const bool ok = Transfer(port->handle, System(overlapped), started, transferred, error);
    got = transferred;
    return ok || Fail(*port, error);
}

bool Write(Handle port, const void* buffer, std::uint32_t count, std::uint32_t& written,
           Overlapped& overlapped) {
    written = 0;
    if (port == nullptr) {
        return false;
    }
    DWORD transferred = 0;
    const BOOL started = WriteFile(port->handle, buffer, count, &transferred, System(overlapped));
    DWORD error = 0;
    const bool ok = Transfer(port->handle, System(overlapped), started, transferred, error);
    written = transferred;
    return ok || Fail(*port, error);
}

std::intptr_t WaitableHandle(Handle /*port*/) {
    return -1;
}

bool DeviceGone(Handle port, PortLoss* loss) {
    if (port == nullptr || !port->gone) {
        return false;
    }
    if (loss != nullptr) {
        *loss = port->loss;
    }
    return true;
}

void Close(Handle port) {
    if (port == nullptr) {
        return;
    }
    CloseHandle(port->handle);
    delete port;
}

} // namespace serial
