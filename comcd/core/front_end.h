// What every front end is to the daemon's core: a way in to the unit (lircd's
// socket, MQTT, ...) that the core starts with its loop, the unit's queue and
// the macros that run on it, tells when the unit comes and goes, and stops at
// the end. A front end does its own I/O on the loop and reaches the line only
// through the queue (and the macros, which use it).
#pragma once

#include "comcd/core/event_loop.h"
#include "comcd/core/macro_player.h"
#include "comcd/core/remotes.h"
#include "comcd/core/unit_queue.h"
#include "keypad/linux_key_names.h"

#include <functional>
#include <string>

namespace comcd {

// What the daemon knows of its unit before anything starts.
struct UnitFacts {
    std::string name;                 // for people (--name): "comc ttyUSB0"
    std::string port;                 // as given: "COM1"
    std::string device;               // what it opens: "/dev/ttyUSB0"
    std::string portName;             // for the log: "COM1 (/dev/ttyUSB0)"
    KeyCaptions captions;             // from the caption file
    keypad::LinuxKeyNames linuxNames; // from the caption file
    macro::Book macros;               // from the caption file, checked
    std::string captionPath;          // the caption file read
    std::string version;              // the daemon's
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // Starts serving; empty, or why it cannot (logged by the core, which then
    // ends the daemon). The loop, the queue and the macros (the caption
    // file's, run on the queue) outlive the front end.
    virtual std::string Start(EventLoop& loop, UnitQueue& queue, MacroPlayer& macros) = 0;

    // What it serves, for the daemon's start-up line ("LIRC remotes comc and
    // comc-learn on /run/lircd"); empty when it has nothing to add.
    virtual std::string Serves() const { return {}; }

    // The unit's port opened, or was lost or let go (the port is let go
    // after Stop, so that last change comes after it).
    virtual void AvailabilityChanged(const Availability& now) { (void)now; }

    // At the end, while the port is still held: says goodbye to its peers.
    // What it holds beyond that (a socket's file) goes with the object,
    // after the port.
    virtual void Stop() {}
};

// A one-off job a front end does in place of serving, without the port
// (MQTT's --mqtt-forget): the daemon runs it, then ends.
class Errand {
public:
    virtual ~Errand() = default;

    // Starts it; `done` is called from the loop once it has succeeded.
    // Empty, or why it cannot start.
    virtual std::string Start(EventLoop& loop, std::function<void()> done) = 0;

    // What it was to achieve, for the log when a signal ends it first:
    // "the unit was removed".
    virtual std::string Goal() const = 0;
};

} // namespace comcd
