// The lines comc-send prints.
#pragma once

#include "macro/book.h"
#include "send/exchange.h"
#include "send/keys.h"
#include "serial/unit_port.h"

#include <cstddef>
#include <string>
#include <vector>

namespace send {

// "5 频道- sent 45 got 45", "... got 00 01 02", "... got nothing", "... not
// sent"; without waiting, "5 频道- sent 45". A caption that is only the key's
// number, or empty, is left out.
std::string KeyLine(int key, const std::string& caption, const Exchange& exchange, bool waited);

// "comc-send: COM1 (/dev/ttyUSB0) went away: the device hung up (pulled
// out?); 2 keys not sent": `port` as the user named it, `device` what it
// opened, `loss` what the port layer saw, `unsent` how many keys were left.
std::string GoneText(const std::string& port, const std::string& device,
                     const serial::PortLoss& loss, std::size_t unsent);

// The keys with their captions (and Linux names), then the port items as the panel's dropped
// list shows them: each with its device, whether it is there and what the
// system knows of it ("COM1  /dev/ttyS0  absent", "ttyUSB0  /dev/ttyUSB0
// present  CP2102 - Silicon Labs").
std::string ListText(const std::string& captionFile, bool captionFileFound,
                     const KeyCaptions& captions, const macro::Book& macros,
                     const std::vector<serial::PortItem>& ports,
                     const keypad::LinuxKeyNames& linuxNames = {});

// The macros one per line with what each comes to, or why it is refused;
// a line that says there are none when the file has no section MACRO.
std::string MacrosText(const macro::Book& macros, const std::string& captionFile);

// The keys one per line, as the error for an unknown key lists them:
// "  0   电源  KEY_POWER", the Linux name where a key has one.
std::string KeysText(const KeyCaptions& captions, const keypad::LinuxKeyNames& linuxNames = {});

} // namespace send
