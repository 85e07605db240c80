#include "comcd/mqtt/bridge.h"

#include "comcd/core/limited_log.h"
#include "comcd/core/this_process.h"
#include "comcd/mqtt/client.h"
#include "serial/command.h"
#include "text/hex.h"

#include <cstdint>
#include <random>
#include <set>
#include <utility>

namespace mqtt {

namespace {

// How long the goodbye may take at the end.
constexpr std::chrono::milliseconds CloseGrace{2000};
// Other daemons told of, at most: anyone who may publish could invent more.
constexpr std::size_t MaxOtherDaemons = 16;

// Tells this process's record from any other's, across hosts and restarts.
std::string NewInstance() {
    std::random_device source;
    const std::uint64_t value = (std::uint64_t{source()} << 32) ^ source();
    static const char hex[] = "0123456789abcdef";
    std::string digits;
    for (int shift = 60; shift >= 0; shift -= 4) {
        digits += hex[(value >> shift) & 0xF];
    }
    return digits;
}

} // namespace

struct Bridge::State {
    comcd::EventLoop& loop;
    UnitAccess unitAccess;
    Settings settings;
    Unit unit;
    Log log;
    Topics topics;
    comcd::Remotes remotes; // the key names LIRC clients use, for the by-name topics
    std::unique_ptr<Client> client;
    std::function<void()> forgotten;
    bool forgetting = false;
    // Anyone who may publish may send refused messages as fast as the broker takes them.
    comcd::LimitedLog refused;
    // This daemon's record on topics.daemon, and what has been seen of it: a
    // record of another that comes after ours came back, or that is on the
    // broker when this daemon connects again, is a daemon sharing the topics
    // (one found at the first connection may be this daemon's own from before
    // a crash, and is overwritten).
    std::string instance = NewInstance();
    bool ownSeen = false;     // on this connection
    bool ownSeenEver = false; // on an earlier one too
    bool trustRecords = false;
    std::set<std::string> toldOf;

    // Outlives the bridge only in the macros' callbacks, which check it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    State(comcd::EventLoop& l, UnitAccess a, Settings s, Unit u, Log lg)
        : loop(l), unitAccess(std::move(a)), settings(std::move(s)), unit(std::move(u)),
          log(std::move(lg)), topics(settings.prefix, settings.discoveryPrefix),
          remotes({}, unit.captions, unit.linuxNames), refused(loop, "refused MQTT messages", log) {
    }

    void PublishAvailability() {
        const comcd::Availability now = unitAccess.availability();
        client->Publish({topics.port, PortJson(unit.device, now.available, now.reason), true});
        client->Publish({topics.availability, now.available ? Online : Offline, true});
    }

    void PublishDiscovery() {
        for (const Message& message : DiscoveryMessages(settings, topics, unit)) {
            client->Publish(message);
        }
    }

    void OnConnected() {
        if (forgetting) {
            for (const Message& message : ForgetMessages(settings, topics, unit)) {
                client->Publish(message);
            }
            return;
        }
        trustRecords = ownSeenEver;
        ownSeen = false;
        client->Subscribe(topics.Filters());
        PublishRecord();
        PublishDiscovery();
        PublishAvailability();
    }

    void PublishRecord() {
        client->Publish({topics.daemon, instance + " " + comcd::ThisProcess(), true});
    }

    void OnRecord(std::string_view payload) {
        const std::string_view token = payload.substr(0, payload.find(' '));
        if (token.empty()) {
            return;
        }
        if (token == instance) {
            ownSeen = ownSeenEver = true;
            return;
        }
        if (!(ownSeen || trustRecords) || toldOf.size() >= MaxOtherDaemons ||
            !toldOf.insert(std::string(token)).second) {
            return;
        }
        const std::string who =
            token.size() < payload.size() ? Printable(payload.substr(token.size() + 1)) : "?";
        log("MQTT: another comcd (" + who + ") serves the same topics (" + settings.prefix +
            "/...) with the same client id (" + settings.ids.clientId +
            ") on this broker, and the broker drops one connection for the other; give each "
            "unit its own --mqtt-prefix");
        // So that the other hears of this one too, if it is connected now.
        PublishRecord();
    }

    void OnDelivered() {
        if (!forgetting || !forgotten) {
            return;
        }
        // Once, and out of libmosquitto's callback, which its own calls may not re-enter.
        std::function<void()> done = std::move(forgotten);
        forgotten = nullptr;
        loop.After(comcd::Milliseconds{0}, [this, done = std::move(done)] {
            log("MQTT: removed the unit's retained messages and its Home Assistant entities");
            client->Close(CloseGrace);
            done();
        });
    }

    void OnMessage(std::string_view topic, std::string_view payload, bool retained) {
        const Incoming incoming =
            Classify(topics, topic, payload, retained, remotes, unit.captions);
        switch (incoming.kind) {
        case Incoming::Kind::Announce:
            PublishDiscovery();
            PublishAvailability();
            return;
        case Incoming::Kind::Daemon:
            OnRecord(payload);
            return;
        case Incoming::Kind::Ignore:
            return;
        case Incoming::Kind::Refuse:
            refused.Log("MQTT: refused a message on " + Printable(topic) + ": " + incoming.why);
            if (incoming.clearRetained) {
                client->Publish({std::string(topic), {}, true});
            }
            return;
        case Incoming::Kind::Press:
            Press(incoming.mode, incoming.key);
            return;
        case Incoming::Kind::Macro:
            RunMacro(incoming.name);
            return;
        }
    }

    void RunMacro(const std::string& name) {
        if (!unitAccess.runMacro) {
            return;
        }
        std::string whyNot;
        const std::weak_ptr<bool> alive = alive_;
        const bool queued = unitAccess.runMacro(
            name,
            [this, alive, name](const comcd::MacroOutcome& outcome) {
                if (!alive.expired()) {
                    client->Publish({topics.result,
                                     MacroResultJson(name, outcome.done, outcome.reason), false});
                }
            },
            whyNot);
        if (!queued) {
            refused.Log("MQTT: macro " + Printable(name) + ": " + whyNot);
            client->Publish({topics.result, MacroResultJson(name, false, whyNot), false});
        }
    }

    void Press(int mode, int key) {
        Result result;
        result.mode = mode;
        result.key = key;
        result.command = serial::CommandByte(mode, key);
        unitAccess.press(result.command, [this, result](const comcd::JobResult& done) mutable {
            result.sent = done.sent;
            result.reply = done.reply;
            result.error = done.reason;
            Publish(result);
        });
    }

    void Publish(const Result& result) {
        const std::string& caption = unit.captions[static_cast<std::size_t>(result.key)];
        client->Publish({topics.result, ResultJson(result, caption), false});
        if (result.sent && !result.reply.empty()) {
            client->Publish({topics.reply, text::HexByte(result.reply.back()), true});
        }
    }
};

Bridge::Bridge(comcd::EventLoop& loop, Settings settings, Unit unit, Log log, UnitAccess unitAccess)
    : state_(std::make_unique<State>(loop, std::move(unitAccess), std::move(settings),
                                     std::move(unit), std::move(log))) {}

Bridge::~Bridge() = default;

std::string Bridge::Start(std::function<void()> forgotten) {
    State& s = *state_;
    s.forgetting = s.settings.forget;
    s.forgotten = std::move(forgotten);
    // While forgetting, a last will would put back the availability just removed.
    Message will;
    if (!s.forgetting) {
        will = {s.topics.availability, Offline, true};
    }
    Client::Handlers handlers;
    handlers.connected = [&s] { s.OnConnected(); };
    handlers.message = [&s](std::string_view topic, std::string_view payload, bool retained) {
        s.OnMessage(topic, payload, retained);
    };
    handlers.delivered = [&s] { s.OnDelivered(); };
    s.client = std::make_unique<Client>(s.loop, s.settings, will, s.log, std::move(handlers));
    return s.client->Start();
}

void Bridge::AvailabilityChanged() {
    State& s = *state_;
    if (!s.forgetting && s.client && s.client->Connected()) {
        s.PublishAvailability();
    }
}

void Bridge::Stop() {
    State& s = *state_;
    if (!s.client) {
        return;
    }
    if (!s.forgetting) {
        // A last will is one message, so only a clean stop can say this too:
        // nothing retained says the port is open once comcd is gone.
        s.client->Publish({s.topics.port, PortClosedJson(s.unit.device), true});
        s.client->Publish({s.topics.availability, Offline, true});
    }
    s.client->Close(CloseGrace);
}

} // namespace mqtt
