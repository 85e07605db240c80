// The page's live news as server-sent events: every key the unit was sent,
// by any front end, with its outcome and the unit's answer ("key"), and each
// change of the unit's availability ("availability"). Streams that stop
// reading are dropped rather than allowed to grow the daemon.
#pragma once

#include "comcd/core/remotes.h"
#include "comcd/core/unit_queue.h"

#include <cstddef>
#include <set>
#include <string>

namespace comcd::web {

// What one event stream may leave unread before it is closed.
constexpr std::size_t MaxStreamBacklog = std::size_t{64} * 1024;

class EventStream {
public:
    virtual ~EventStream() = default;
    virtual void Push(const std::string& event) = 0;
};

class EventHub {
public:
    void Add(EventStream* stream) { streams_.insert(stream); }
    void Remove(EventStream* stream) { streams_.erase(stream); }
    std::size_t Count() const { return streams_.size(); }
    void Publish(const std::string& event);

private:
    std::set<EventStream*> streams_;
};

// "event: NAME\ndata: JSON\n\n".
std::string EventText(const std::string& name, const std::string& json);

// {"available": true, "reason": ""}
std::string AvailabilityJson(const Availability& now);

// {"keys": [{"key": 5, "mode": "send", "caption": "5"}], "sent": true,
//  "reply": "45 46", "reason": ""}: the keys the job's bytes stand for.
std::string KeyEventJson(const JobRecord& job, const KeyCaptions& captions);

// The unit's answer in hex, "45 46", as lircd's DATA shows it.
std::string ReplyHex(const std::vector<std::uint8_t>& reply);

} // namespace comcd::web
