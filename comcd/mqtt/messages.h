// The messages comcd publishes: Home Assistant's discovery, the port's state
// and each key's result.
#pragma once

#include "comcd/mqtt/options.h"
#include "comcd/mqtt/topics.h"
#include "keypad/linux_key_names.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mqtt {

constexpr const char* Online = "online";
constexpr const char* Offline = "offline";

// What Home Assistant is told about the unit.
struct Unit {
    std::string name;   // the device's name there (--name)
    std::string device; // the port's device, as opened
    std::string version;
    comcd::KeyCaptions captions;
    keypad::LinuxKeyNames linuxNames; // what the by-name topics also take
    std::vector<std::string> macros;  // the caption file's macros, by name
};

struct Message {
    std::string topic;
    std::string payload;
    bool retain = true;
};

// One retained button config per key and mode under
// <discovery prefix>/button/<node>/<key|learn><n>/config, one per macro
// under .../macro_<MacroId>/config, and the reply byte's sensor under
// <discovery prefix>/sensor/<node>/reply/config; the node is
// settings.ids.node.
std::vector<Message> DiscoveryMessages(const Settings& settings, const Topics& topics,
                                       const Unit& unit);

// Every retained message comcd publishes, emptied: the broker then drops
// them, and Home Assistant removes the entities (the macros' those of the
// macros the caption file has now).
std::vector<Message> ForgetMessages(const Settings& settings, const Topics& topics,
                                    const Unit& unit);

// How a key went out: sent (with what the unit answered), or not and why.
struct Result {
    int mode = comcd::SendCodeMode;
    int key = 0;
    std::uint8_t command = 0;
    bool sent = false;
    std::vector<std::uint8_t> reply;
    std::string error; // why it was not sent
};

// How a macro's run went: {"macro":"看电视","done":true}, or
// {"macro":"看电视","done":false,"error":"cancelled"}.
std::string MacroResultJson(const std::string& name, bool done, const std::string& error);

// {"mode":"send","key":5,"caption":"频道-","command":69,"sent":true,"reply":[69]}
// or, not sent, {..., "sent":false, "error":"..."}.
std::string ResultJson(const Result& result, const std::string& caption);

// The port: {"state":"open","device":"/dev/ttyUSB0"} or
// {"state":"lost","device":"/dev/ttyUSB0","reason":"..."}.
std::string PortJson(const std::string& device, bool open, const std::string& reason);

// The port let go of as comcd stops: {"state":"closed","device":"/dev/ttyUSB0"}.
std::string PortClosedJson(const std::string& device);

} // namespace mqtt
