#include "serial/failure_english.h"

namespace serial {

namespace {

std::string Cause(const OpenFailure& failure) {
    switch (failure.fault) {
    case OpenFault::Missing:
        return "no such device; a USB serial adapter may have been unplugged";
    case OpenFault::NoAccess:
        if (failure.group.empty()) {
            return "permission denied";
        }
        return "permission denied; the device belongs to group " + failure.group +
               ": run sudo usermod -aG " + failure.group + " $USER, then log in again";
    case OpenFault::InUse: {
        std::string text = "another program holds it";
        if (failure.holderPid != 0) {
            const std::string process = "process " + std::to_string(failure.holderPid);
            text +=
                " (" +
                (failure.holderProgram.empty() ? process : failure.holderProgram + ", " + process) +
                ")";
        }
        return text;
    }
    case OpenFault::NotSerial:
        return "not a serial device";
    case OpenFault::LineRefused:
        return "the device refused the unit's line settings";
    case OpenFault::LockUnreadable:
        return "the lock file " + failure.lockFile +
               " names no process that can be made out; if no program uses the port, remove it";
    case OpenFault::LinkLoop:
        return "too many symbolic links, or a loop of them, in the path";
    case OpenFault::NameTooLong:
        return "the device's path is too long";
    case OpenFault::None:
    case OpenFault::Other:
        break;
    }
    return "it failed";
}

} // namespace

std::string EnglishOpenFailure(const OpenFailure& failure) {
    std::string text = Cause(failure);
    if (!failure.message.empty()) {
        text += " (system: " + failure.message + ")";
    }
    return text;
}

} // namespace serial
