// A connection to the broker, kept up on comcd's event loop: libmosquitto's
// socket is watched by the loop and driven with its loop_read, loop_write and
// loop_misc calls, so no thread of the library's runs and nothing waits on
// the broker. When the broker cannot be reached or goes away, the next try
// comes after a delay that doubles from 1 s up to 60 s, each failure told in
// one log line; the unit's port is not touched by any of it.
#pragma once

#include "comcd/core/event_loop.h"
#include "comcd/mqtt/messages.h"
#include "comcd/mqtt/options.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mqtt {

constexpr std::chrono::seconds FirstRetryDelay{1};
constexpr std::chrono::seconds LastRetryDelay{60};
// How often the broker hears from an idle connection; a broker that stops
// answering is noticed within one and a half of it.
constexpr int KeepAliveSeconds = 30;
// How often libmosquitto is given the chance to send its keepalive and to
// give up on a silent broker: often enough that the ping leaves well within
// the broker's one and a half keepalives, seldom enough that an idle daemon
// sleeps.
constexpr std::chrono::seconds HousekeepingPeriod{KeepAliveSeconds / 3};

class Client {
public:
    using Log = std::function<void(const std::string& line)>;
    struct Handlers {
        // A connection has been accepted: subscribe and publish the state here.
        std::function<void()> connected;
        std::function<void(std::string_view topic, std::string_view payload, bool retained)>
            message;
        // Every QoS 1 message published has been acknowledged by the broker.
        std::function<void()> delivered;
    };

    // `will`, when it has a topic, is what the broker publishes for comcd
    // when the connection ends without a goodbye.
    Client(comcd::EventLoop& loop, const Settings& settings, Message will, Log log,
           Handlers handlers);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sets the connection up and makes the first try; empty, or why the
    // settings cannot work (a CA file that cannot be read, ...).
    std::string Start();

    bool Connected() const;

    // Publishes at QoS 1; dropped unless connected (what is retained is
    // published again on every connect).
    void Publish(const Message& message);
    void Subscribe(const std::vector<std::string>& filters);

    // Says goodbye to the broker, so that the will is not published, and
    // waits a moment (at most `grace`) for what is unsent to leave. Not from
    // inside a handler: libmosquitto's calls may not be re-entered.
    void Close(std::chrono::milliseconds grace);

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace mqtt
