// The causes of a failed open as one table: each language gives a text per
// cause, and one function picks the text and fills in the details, so every
// program tells the same causes apart, whatever language it speaks.
#pragma once

#include "serial/port.h"

#include <string>
#include <string_view>

namespace serial {

// A text per cause. Slots filled in: {group} the device's group, {holder}
// the process holding the port, {pid} its number, {program} its program,
// {process} the process as holderProcess words it, {lock} the lock file.
struct OpenFailureWords {
    std::string_view missing;
    std::string_view noAccess;
    std::string_view noAccessGroup; // the group that may open it is known
    std::string_view inUse;
    std::string_view inUseBy;       // a lock file names the holder
    std::string_view holderProcess; // the holder as a process: {pid}
    std::string_view holderProgram; // the holder with its program: {program}, {process}
    std::string_view notSerial;
    std::string_view lineRefused;
    std::string_view lockUnreadable;
    std::string_view linkLoop;
    std::string_view nameTooLong;
    std::string_view other; // None, Other
};

// The cause of `failure` in `words`, without the device or the system's message.
std::string OpenFailureCause(const OpenFailure& failure, const OpenFailureWords& words);

} // namespace serial
