#include "comcd/mqtt/messages.h"

#include "keypad/keypad.h"
#include "text/ascii_case.h"
#include "text/json.h"

namespace mqtt {

using text::JsonObject;

namespace {

const std::string& NodeId(const Settings& settings) {
    return settings.ids.node;
}

std::string ObjectId(int mode, int key) {
    return (mode == comcd::LearnMode ? "learn" : "key") + std::to_string(key);
}

std::string ConfigTopic(const Settings& settings, const std::string& component,
                        const std::string& objectId) {
    return settings.discoveryPrefix + "/" + component + "/" + NodeId(settings) + "/" + objectId +
           "/config";
}

std::string ModeName(int mode) {
    return mode == comcd::LearnMode ? "learn" : "send";
}

// The entity's name: the key's caption, as the panel's button shows it.
// Home Assistant shows it after the device's name, so a caption that starts
// with that name ("comc power" on "comc") leaves it out.
std::string ButtonName(int mode, int key, const std::string& caption,
                       const std::string& deviceName) {
    std::string name = caption.empty() ? "Key " + std::to_string(key) : caption;
    const std::size_t rest = name.find_first_not_of(" \t", deviceName.size());
    if (!deviceName.empty() && rest != std::string::npos && rest > deviceName.size() &&
        text::SameIgnoringAsciiCase(std::string_view(name).substr(0, deviceName.size()),
                                    deviceName)) {
        name.erase(0, rest);
    }
    return mode == comcd::LearnMode ? "Learn " + name : name;
}

// What every entity of the unit shares: its device, where it comes from, and
// when it is there to be used.
JsonObject Common(const Settings& settings, const Topics& topics, const Unit& unit,
                  const std::string& name, const std::string& objectId) {
    JsonObject device;
    device.Add("identifiers", std::vector<std::string>{NodeId(settings)})
        .Add("name", unit.name)
        .Add("model", "remote-control unit on " + unit.device)
        .Add("sw_version", unit.version);
    JsonObject origin;
    origin.Add("name", "comcd").Add("sw_version", unit.version);
    JsonObject config;
    config.Add("name", name)
        .Add("unique_id", NodeId(settings) + "_" + objectId)
        .Add("availability_topic", topics.availability)
        .Add("payload_available", Online)
        .Add("payload_not_available", Offline)
        .Add("device", device)
        .Add("origin", origin);
    return config;
}

} // namespace

std::vector<Message> DiscoveryMessages(const Settings& settings, const Topics& topics,
                                       const Unit& unit) {
    std::vector<Message> messages;
    for (const int mode : {comcd::SendCodeMode, comcd::LearnMode}) {
        for (int key = 0; key < keypad::KEY_COUNT; ++key) {
            const std::string objectId = ObjectId(mode, key);
            const std::string& caption = unit.captions[static_cast<std::size_t>(key)];
            JsonObject config =
                Common(settings, topics, unit, ButtonName(mode, key, caption, unit.name), objectId);
            config.Add("command_topic", topics.Press(mode, key))
                .Add("payload_press", "PRESS")
                .Add("qos", 1)
                .Add("retain", false);
            if (mode == comcd::LearnMode) {
                // Teaching the unit is set-up work: kept off the device's
                // main controls, and hidden until the user enables it.
                config.Add("entity_category", "config").Add("enabled_by_default", false);
            }
            messages.push_back({ConfigTopic(settings, "button", objectId), config.Text(), true});
        }
    }
    for (const std::string& name : unit.macros) {
        const std::string objectId = "macro_" + MacroId(name);
        JsonObject config = Common(settings, topics, unit, name, objectId);
        config.Add("command_topic", topics.MacroPress(name))
            .Add("payload_press", "PRESS")
            .Add("qos", 1)
            .Add("retain", false)
            .Add("icon", "mdi:playlist-play");
        messages.push_back({ConfigTopic(settings, "button", objectId), config.Text(), true});
    }
    JsonObject sensor = Common(settings, topics, unit, "Reply", "reply");
    sensor.Add("state_topic", topics.reply)
        .Add("entity_category", "diagnostic")
        .Add("icon", "mdi:remote");
    messages.push_back({ConfigTopic(settings, "sensor", "reply"), sensor.Text(), true});
    return messages;
}

std::vector<Message> ForgetMessages(const Settings& settings, const Topics& topics,
                                    const Unit& unit) {
    std::vector<Message> messages;
    for (const std::string& name : unit.macros) {
        messages.push_back({ConfigTopic(settings, "button", "macro_" + MacroId(name)), "", true});
    }
    for (const int mode : {comcd::SendCodeMode, comcd::LearnMode}) {
        for (int key = 0; key < keypad::KEY_COUNT; ++key) {
            messages.push_back({ConfigTopic(settings, "button", ObjectId(mode, key)), "", true});
        }
    }
    messages.push_back({ConfigTopic(settings, "sensor", "reply"), "", true});
    for (const std::string& topic :
         {topics.availability, topics.port, topics.reply, topics.daemon}) {
        messages.push_back({topic, "", true});
    }
    return messages;
}

std::string ResultJson(const Result& result, const std::string& caption) {
    JsonObject json;
    json.Add("mode", ModeName(result.mode))
        .Add("key", result.key)
        .Add("caption", caption)
        .Add("command", static_cast<int>(result.command))
        .Add("sent", result.sent);
    if (result.sent) {
        json.Add("reply", std::vector<int>(result.reply.begin(), result.reply.end()));
    } else {
        json.Add("error", result.error);
    }
    return json.Text();
}

std::string MacroResultJson(const std::string& name, bool done, const std::string& error) {
    JsonObject json;
    json.Add("macro", name).Add("done", done);
    if (!done) {
        json.Add("error", error);
    }
    return json.Text();
}

std::string PortJson(const std::string& device, bool open, const std::string& reason) {
    JsonObject json;
    json.Add("state", open ? "open" : "lost").Add("device", device);
    if (!open) {
        json.Add("reason", reason);
    }
    return json.Text();
}

std::string PortClosedJson(const std::string& device) {
    JsonObject json;
    json.Add("state", "closed").Add("device", device);
    return json.Text();
}

} // namespace mqtt
