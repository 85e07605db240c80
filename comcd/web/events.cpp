#include "comcd/web/events.h"

#include "serial/command.h"
#include "text/hex.h"
#include "text/json.h"

#include <vector>

namespace comcd::web {

void EventHub::Publish(const std::string& event) {
    // A stream may close itself while being pushed to.
    const std::set<EventStream*> now = streams_;
    for (EventStream* stream : now) {
        if (streams_.count(stream) != 0) {
            stream->Push(event);
        }
    }
}

std::string EventText(const std::string& name, const std::string& json) {
    return "event: " + name + "\ndata: " + json + "\n\n";
}

std::string AvailabilityJson(const Availability& now) {
    return text::JsonObject().Add("available", now.available).Add("reason", now.reason).Text();
}

std::string ReplyHex(const std::vector<std::uint8_t>& reply) {
    std::string hex;
    for (const std::uint8_t byte : reply) {
        hex += (hex.empty() ? "" : " ") + text::HexByte(byte);
    }
    return hex;
}

std::string KeyEventJson(const JobRecord& job, const KeyCaptions& captions) {
    std::vector<text::JsonObject> keys;
    for (const std::uint8_t byte : job.bytes) {
        const auto command = serial::KeyOfCommandByte(byte, keypad::KEY_COUNT);
        if (!command) {
            continue;
        }
        keys.push_back(text::JsonObject()
                           .Add("key", command->key)
                           .Add("mode", command->mode == serial::WorkMode::Learn ? "learn" : "send")
                           .Add("caption", captions[static_cast<std::size_t>(command->key)]));
    }
    return text::JsonObject()
        .Add("keys", keys)
        .Add("sent", job.result.sent)
        .Add("reply", ReplyHex(job.result.reply))
        .Add("reason", job.result.reason)
        .Text();
}

} // namespace comcd::web
