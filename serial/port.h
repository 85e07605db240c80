// The serial port layer: one interface, a POSIX and a Win32 implementation
// (serial/posix/port.cpp, serial/win32/port.cpp), chosen by the build.
//
// Failure: every call that can fail returns false (Open: null) and never
// throws. After a failure the outputs read as nothing happened: counts and
// queue levels are 0, a record asked for is left as it was. The port itself
// stays open and is still the caller's to Close. A port whose device went
// away (an adapter pulled out, a pty's far end closed) keeps failing until it
// is closed, and DeviceGone then says so. A null port is no error to
// report: every call on it fails at once, with its outputs zeroed, and leaves
// the I/O record untouched (Close ignores it). No call waits on the line for
// longer than the bound its note gives.
#pragma once

#include "serial/line_settings.h"

#include <cstdint>
#include <string>

namespace serial {

// An open port; null means no port is open.
struct PortObject;
using Handle = PortObject*;

// The I/O record passed to every read and write. Its layout matches the
// Win32 OVERLAPPED record; the POSIX layer keeps the last operation's status
// in Internal and its byte count in InternalHigh.
struct Overlapped {
    std::uintptr_t Internal = 0;
    std::uintptr_t InternalHigh = 0;
    std::uint32_t Offset = 0;
    std::uint32_t OffsetHigh = 0;
    void* hEvent = nullptr;
};

struct Status {
    std::uint32_t Errors = 0;   // line errors cleared by the query
    std::uint32_t cbInQue = 0;  // bytes waiting to be read
    std::uint32_t cbOutQue = 0; // bytes not yet sent
};

// Device name for a port list item ("COM1".."COM8") when the caption file maps none.
std::string DefaultDeviceName(const std::string& item);

// Why a device could not be opened.
enum class OpenFault {
    None,
    Missing,        // no such device (an adapter may be unplugged)
    NoAccess,       // the user may not open it
    InUse,          // another program holds it
    NotSerial,      // not a serial line: a plain file, a console, the controlling terminal, a pty's
                    // master
    LineRefused,    // opened, but the device refused the unit's line settings
    LockUnreadable, // a lock file names no process this program can make out
    LinkLoop,       // the path's symbolic links go round in a loop (or are too many)
    NameTooLong,    // the path, or a part of it, is longer than the system takes
    Other,
};

// What went wrong, as data: each program words it in its own language.
struct OpenFailure {
    OpenFault fault = OpenFault::None;
    // The device that was to be opened.
    std::string device;
    // The system's own error code and its message for it.
    long code = 0;
    std::string message;
    // NoAccess: the group that may open the device, where the system has one.
    std::string group;
    // InUse: the process a lock file names (0: none named), and its program.
    long holderPid = 0;
    std::string holderProgram;
    // LockUnreadable: the lock file, which its owner may remove when no
    // program uses the port.
    std::string lockFile;
};

// Opens the device for reading and writing, shared with nobody.
// Returns null when it cannot be opened (missing, held elsewhere, no access);
// `failure`, when given, then says why.
Handle Open(const std::string& deviceName, OpenFailure* failure = nullptr);

// Asks the driver for queues of these sizes; reads never take more than the input size.
// On POSIX the output size is ignored: the kernel sizes a tty's output buffer.
bool SetupQueues(Handle port, std::uint32_t inQueue, std::uint32_t outQueue);

// Reads the settings in force. Fields a platform has no place for report
// what was last set.
bool GetLineSettings(Handle port, LineSettings& dcb);
// Applies the settings. On POSIX a device keeps silently what it cannot do
// (a pty has only 8 bits without parity), and a rate termios does not know
// is kept as it was: the call then fails, while the rest of the record is in
// force. On Windows fDsrSensitivity drops received
// bytes while DSR is off; POSIX has no such setting.
bool SetLineSettings(Handle port, const LineSettings& dcb);

// Reads and clears the line errors and reports the queue levels; fails when
// `port` is null or no longer usable (on POSIX: the device hung up).
bool ClearError(Handle port, Status& status);

// Reads up to `count` bytes that are already waiting; `got` is what arrived.
// On Windows, like a write, it waits up to 150 ms for the driver.
bool Read(Handle port, void* buffer, std::uint32_t count, std::uint32_t& got,
          Overlapped& overlapped);

// Writes without ever waiting long for the line: what it cannot take promptly
// is dropped. `written` is what went out.
// On POSIX the write never waits; on Windows it waits up to 150 ms for the
// driver, then cancels what is left.
bool Write(Handle port, const void* buffer, std::uint32_t count, std::uint32_t& written,
           Overlapped& overlapped);

// What a program's own wait (poll) may watch to hear that bytes arrived or
// that the device went away (readable, or hung up), so that it need not ask
// ClearError on a timer: the descriptor on POSIX. -1 for a null port, and on
// Windows, whose comm handle no socket wait takes. It stays the port's: the
// caller stops watching it before Close and never closes it.
std::intptr_t WaitableHandle(Handle port);

// Releases the port; null is ignored. A port still open when the program
// exits (also through exit() called deep in a library) is released then; the
// program's signal handling has to turn a signal into such an exit.
void Close(Handle port);

// What a call saw when it found the port's device gone.
struct PortLoss {
    // The system's error code and its message; 0 and empty when the device
    // hung up without one (a POSIX tty's hang-up or end of file).
    long code = 0;
    std::string message;
};

// Whether a call on `port` (ClearError, Read or Write) has found its device
// gone: on POSIX a hang-up, end of file on a read, EIO, ENXIO or ENODEV; on
// Windows the errors a removed USB serial port gives (ERROR_BAD_COMMAND,
// ERROR_ACCESS_DENIED, ERROR_DEVICE_REMOVED, ERROR_GEN_FAILURE, an abort the
// layer did not ask for, ...). Once gone a port stays gone; the device may
// come back, but only a new Open reaches it. So the caller closes the port at
// once, which lets go of its locks and lets the system give a returning
// adapter its old name, and watches for the device with DeviceReturned
// (device_return.h). `loss`, when given, gets what the call saw. Always false
// for a null port or one whose calls merely failed.
bool DeviceGone(Handle port, PortLoss* loss = nullptr);

} // namespace serial
