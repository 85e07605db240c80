// Which character devices can be the unit's serial line. Some terminals are
// not lines at all: writing a command byte there or changing their settings
// would hit the machine's console, this program's own terminal, or a fresh
// pseudo-terminal nobody listens to.
#pragma once

#include <sys/types.h>

namespace serial {

// False for the controlling terminal (/dev/tty, or the device it stands
// for), the system console, the virtual consoles and the master side of a
// pseudo-terminal (/dev/ptmx); true for any other device, a pty's slave side
// (/dev/pts/N) included. `controlling` is this process's controlling
// terminal, 0 when it has none.
bool MayBeSerialLine(dev_t device, dev_t controlling);

// This process's controlling terminal as the kernel reports it, 0 for none.
dev_t ControllingTerminal();

} // namespace serial
