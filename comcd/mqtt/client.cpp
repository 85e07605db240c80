#include "comcd/mqtt/client.h"

#include "comcd/core/wait_ready.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace mqtt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Qos = 1;

// libmosquitto's global set-up, once for the process.
void InitLibrary() {
    static const int done = mosquitto_lib_init();
    (void)done;
}

// libmosquitto's sentences end in a full stop; a log line goes on after them.
std::string Clause(const char* text) {
    std::string clause = text ? text : "";
    while (!clause.empty() && clause.back() == '.') {
        clause.pop_back();
    }
    return clause;
}

// An MQTT 5 reason code's words, as a clause: "Not authorized" is "not authorized".
std::string ReasonCode(int rc) {
    std::string clause = Clause(mosquitto_reason_string(rc));
    if (clause.size() > 1 && std::isupper(static_cast<unsigned char>(clause[0])) &&
        !std::isupper(static_cast<unsigned char>(clause[1]))) {
        clause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(clause[0])));
    }
    return clause;
}

std::string Reason(int rc, int savedErrno) {
    if (rc == MOSQ_ERR_ERRNO) {
        return std::strerror(savedErrno);
    }
    if (rc == MOSQ_ERR_EAI) {
        return "the host name does not resolve";
    }
    return Clause(mosquitto_strerror(rc));
}

} // namespace

struct Client::State {
    comcd::EventLoop& loop;
    Settings settings;
    Message will;
    Log log;
    Handlers handlers;
    mosquitto* mosq = nullptr;
    std::string where; // "host:port", for the log

    enum class Phase { Idle, Connecting, Connected, Waiting, Closed };
    Phase phase = Phase::Idle;
    std::string refusal; // the broker's answer to a refused connect
    std::chrono::seconds nextDelay = FirstRetryDelay;
    Clock::time_point connectedAt;
    comcd::TimerId retryTimer = 0;
    comcd::TimerId tickTimer = 0;
    int watchedFd = -1;
    unsigned watchedEvents = 0;
    std::set<int> unacknowledged; // message ids of QoS 1 publishes
    std::string libraryError;     // what libmosquitto last said went wrong (TLS)
    bool closing = false;         // saying goodbye: no more messages taken

    State(comcd::EventLoop& l, const Settings& s, Message w, Log lg, Handlers h)
        : loop(l), settings(s), will(std::move(w)), log(std::move(lg)), handlers(std::move(h)),
          where(s.host + ":" + std::to_string(s.port)) {}

    // Keeps the loop's watch on libmosquitto's socket as it is now: the
    // socket changes with every connect and closes on every failure.
    void Refresh() {
        const int fd = mosq ? mosquitto_socket(mosq) : -1;
        const unsigned events =
            fd < 0 ? 0 : comcd::Readable | (mosquitto_want_write(mosq) ? comcd::Writable : 0U);
        if (fd != watchedFd) {
            if (watchedFd >= 0) {
                loop.Unwatch(watchedFd);
            }
            watchedFd = fd;
            watchedEvents = events;
            if (fd >= 0) {
                loop.Watch(fd, events, [this](unsigned occurred) { OnReady(occurred); });
            }
        } else if (fd >= 0 && events != watchedEvents) {
            watchedEvents = events;
            loop.Change(fd, events);
        }
    }

    void OnReady(unsigned occurred) {
        if (occurred & (comcd::Readable | comcd::HungUp | comcd::Failed)) {
            const int rc = mosquitto_loop_read(mosq, 1);
            Check(rc, errno);
        }
        if (mosquitto_socket(mosq) >= 0 && (occurred & comcd::Writable)) {
            const int rc = mosquitto_loop_write(mosq, 1);
            Check(rc, errno);
        }
        Refresh();
    }

    void Tick() {
        if (phase == Phase::Connecting || phase == Phase::Connected) {
            const int rc = mosquitto_loop_misc(mosq);
            Check(rc, errno);
            Refresh();
        }
    }

    // Some failures (a TLS handshake refused) close the socket without a
    // disconnect callback: they are told here, once, all the same.
    void Check(int rc, int savedErrno) {
        if (rc != MOSQ_ERR_SUCCESS && mosquitto_socket(mosq) < 0 &&
            (phase == Phase::Connecting || phase == Phase::Connected)) {
            Failed(Reason(rc, savedErrno));
        }
    }

    std::string Reason(int rc, int savedErrno) const {
        if (rc == MOSQ_ERR_TLS && !libraryError.empty()) {
            return Clause(libraryError.c_str());
        }
        return mqtt::Reason(rc, savedErrno);
    }

    // Drives the connection without the loop while `pending` holds, until `end`.
    void WaitHere(Clock::time_point end, const std::function<bool()>& pending) {
        while (mosquitto_socket(mosq) >= 0 && pending()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) {
                return;
            }
            std::vector<comcd::ReadyEntry> ready{
                {mosquitto_socket(mosq),
                 comcd::Readable | (mosquitto_want_write(mosq) ? unsigned{comcd::Writable} : 0U),
                 0}};
            if (!comcd::WaitReady(ready, static_cast<int>(left.count())) ||
                ready[0].occurred == 0) {
                return;
            }
            if ((ready[0].occurred & (comcd::Readable | comcd::HungUp | comcd::Failed)) != 0) {
                mosquitto_loop_read(mosq, 1);
            }
            if (mosquitto_socket(mosq) >= 0 && (ready[0].occurred & comcd::Writable) != 0) {
                mosquitto_loop_write(mosq, 1);
            }
        }
    }

    void Connect() {
        retryTimer = 0;
        refusal.clear();
        libraryError.clear();
        phase = Phase::Connecting;
        const int rc =
            mosquitto_connect_async(mosq, settings.host.c_str(), settings.port, KeepAliveSeconds);
        const int savedErrno = errno;
        if (rc != MOSQ_ERR_SUCCESS) {
            Failed(Reason(rc, savedErrno));
        }
        Refresh();
    }

    // One line per failed try, then the next try after a longer delay. Only
    // a connection that lasted starts the delay over: one the broker drops at
    // once, again and again (another client taking the same id, a refusal
    // after the login), slows down to a try a minute like any other failure.
    void Failed(const std::string& reason) {
        const bool wasConnected = phase == Phase::Connected;
        phase = Phase::Waiting;
        unacknowledged.clear();
        if (wasConnected && Clock::now() - connectedAt >= LastRetryDelay) {
            nextDelay = FirstRetryDelay;
        }
        log("MQTT: " +
            std::string(wasConnected ? "lost the connection to " : "cannot connect to ") + where +
            ": " + reason + "; trying again in " + std::to_string(nextDelay.count()) + " s");
        retryTimer = loop.After(nextDelay, [this] { Connect(); });
        nextDelay = std::min(nextDelay * 2, LastRetryDelay);
    }

    void OnConnect(int rc) {
        if (rc != 0) {
            // The broker closes the connection next; the failure is told then.
            refusal =
                rc >= MQTT_RC_UNSPECIFIED ? ReasonCode(rc) : Clause(mosquitto_connack_string(rc));
            return;
        }
        phase = Phase::Connected;
        connectedAt = Clock::now();
        log("MQTT: connected to " + where + (settings.caFile.empty() ? "" : " with TLS"));
        if (handlers.connected) {
            handlers.connected();
        }
    }

    void OnDisconnect(int rc) {
        const int savedErrno = errno;
        if (phase == Phase::Closed || closing) {
            return;
        }
        Failed(!refusal.empty()            ? refusal
               : rc == 0                   ? std::string("the broker closed the connection")
               : rc >= MQTT_RC_UNSPECIFIED ? ReasonCode(rc)
                                           : Reason(rc, savedErrno));
    }

    void OnPublish(int mid) {
        if (unacknowledged.erase(mid) > 0 && unacknowledged.empty() && handlers.delivered) {
            handlers.delivered();
        }
    }
};

Client::Client(comcd::EventLoop& loop, const Settings& settings, Message will, Log log,
               Handlers handlers)
    : state_(std::make_unique<State>(loop, settings, std::move(will), std::move(log),
                                     std::move(handlers))) {}

Client::~Client() {
    State& s = *state_;
    s.phase = State::Phase::Closed;
    s.loop.Cancel(s.retryTimer);
    s.loop.Cancel(s.tickTimer);
    if (s.watchedFd >= 0) {
        s.loop.Unwatch(s.watchedFd);
    }
    if (s.mosq) {
        mosquitto_destroy(s.mosq);
    }
}

std::string Client::Start() {
    State& s = *state_;
    InitLibrary();
    // A clean session: the broker keeps nothing for comcd while it is away,
    // so a press sent then is dropped, never delivered late.
    s.mosq = mosquitto_new(s.settings.ids.clientId.c_str(), true, &s);
    if (!s.mosq) {
        return "MQTT: cannot set up a client: " + std::string(std::strerror(errno));
    }
    // MQTT 5: a subscription can keep a live message's retain flag, so a
    // retained command is known as one whenever it comes.
    mosquitto_int_option(s.mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    if (!s.settings.user.empty()) {
        const char* password = s.settings.password.empty() ? nullptr : s.settings.password.c_str();
        if (const int rc = mosquitto_username_pw_set(s.mosq, s.settings.user.c_str(), password);
            rc != MOSQ_ERR_SUCCESS) {
            return "MQTT: the user name is refused: " + std::string(mosquitto_strerror(rc));
        }
    }
    if (!s.settings.caFile.empty()) {
        if (const int rc = mosquitto_tls_set(s.mosq, s.settings.caFile.c_str(), nullptr, nullptr,
                                             nullptr, nullptr);
            rc != MOSQ_ERR_SUCCESS) {
            return "MQTT: cannot use the CA file " + s.settings.caFile + ": " +
                   mosquitto_strerror(rc);
        }
    }
    if (!s.will.topic.empty()) {
        mosquitto_will_set(s.mosq, s.will.topic.c_str(), static_cast<int>(s.will.payload.size()),
                           s.will.payload.data(), Qos, s.will.retain);
    }
    mosquitto_connect_callback_set(
        s.mosq, [](mosquitto*, void* self, int rc) { static_cast<State*>(self)->OnConnect(rc); });
    mosquitto_disconnect_callback_set(s.mosq, [](mosquitto*, void* self, int rc) {
        static_cast<State*>(self)->OnDisconnect(rc);
    });
    mosquitto_publish_callback_set(
        s.mosq, [](mosquitto*, void* self, int mid) { static_cast<State*>(self)->OnPublish(mid); });
    mosquitto_log_callback_set(s.mosq, [](mosquitto*, void* self, int level, const char* text) {
        if ((level & MOSQ_LOG_ERR) && text) {
            static_cast<State*>(self)->libraryError = text;
        }
    });
    mosquitto_message_callback_set(s.mosq, [](mosquitto*, void* self,
                                              const mosquitto_message* message) {
        State& state = *static_cast<State*>(self);
        if (state.handlers.message && message->topic && !state.closing) {
            state.handlers.message(message->topic,
                                   std::string_view(static_cast<const char*>(message->payload),
                                                    static_cast<std::size_t>(message->payloadlen)),
                                   message->retain);
        }
    });
    s.tickTimer = s.loop.Every(HousekeepingPeriod, [&s] { s.Tick(); });
    s.Connect();
    return {};
}

bool Client::Connected() const {
    return state_->phase == State::Phase::Connected;
}

void Client::Publish(const Message& message) {
    State& s = *state_;
    if (s.phase != State::Phase::Connected) {
        return;
    }
    int mid = 0;
    const int rc = mosquitto_publish(s.mosq, &mid, message.topic.c_str(),
                                     static_cast<int>(message.payload.size()),
                                     message.payload.data(), Qos, message.retain);
    if (rc == MOSQ_ERR_SUCCESS) {
        s.unacknowledged.insert(mid);
    } else {
        s.log("MQTT: cannot publish on " + message.topic + ": " + mosquitto_strerror(rc));
    }
    s.Refresh();
}

void Client::Subscribe(const std::vector<std::string>& filters) {
    State& s = *state_;
    for (const std::string& filter : filters) {
        mosquitto_subscribe_v5(s.mosq, nullptr, filter.c_str(), Qos,
                               MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
    }
    s.Refresh();
}

void Client::Close(std::chrono::milliseconds grace) {
    State& s = *state_;
    s.loop.Cancel(s.retryTimer);
    s.retryTimer = 0;
    if (s.phase != State::Phase::Connected) {
        s.phase = State::Phase::Closed;
        return;
    }
    // At the end of the program: the loop no longer runs, so wait here, at
    // most `grace` in all. First for the broker's acknowledgements: a socket
    // closed with them unread is reset, the goodbye lost with it, and the
    // broker would publish the will.
    s.closing = true;
    const Clock::time_point end = Clock::now() + grace;
    s.WaitHere(end, [&s] { return !s.unacknowledged.empty(); });
    s.phase = State::Phase::Closed;
    if (mosquitto_socket(s.mosq) >= 0) {
        mosquitto_disconnect(s.mosq);
        s.WaitHere(end, [&s] { return mosquitto_want_write(s.mosq); });
    }
    s.Refresh();
}

} // namespace mqtt
