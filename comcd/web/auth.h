// Who may use the page and the API: the holder of the token, shown either
// once in the address (then kept in a cookie), or as a bearer token by
// scripts. Wrong tokens are counted per address: past a few in a minute the
// address is refused for the rest of that minute, and the log tells of it
// once per address and minute, so a guesser fills neither the log nor the
// daemon's memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace comcd::web {

constexpr const char* CookieName = "comcd_token";
// Wrong tokens an address may send in AttemptWindow before it is refused.
constexpr unsigned MaxFailedAttempts = 10;
constexpr std::chrono::seconds AttemptWindow{60};
// Addresses remembered at once; past that the oldest window is forgotten.
constexpr std::size_t MaxTrackedAddresses = 256;

// The longest secret compared: a token file gives at most this much.
constexpr std::size_t MaxSecretLength = 512;

// Equal, in the same time whatever either holds or how long it is (up to
// MaxSecretLength; a longer `given` is refused at once, which tells nothing
// of `secret`).
bool SameSecret(std::string_view given, std::string_view secret);

// The token a request carries: "Authorization: Bearer T", else the cookie.
// Another scheme (a proxy's Basic credentials) is not comcd's and leaves the
// cookie in charge.
struct Credentials {
    std::string token;
    bool fromCookie = false;
    bool given = false;
};
Credentials RequestCredentials(const std::string* authorization, const std::string* cookie);

// The value of the cookie `name` in a Cookie header; empty when absent.
std::string CookieValue(std::string_view header, std::string_view name);

class AttemptLimiter {
public:
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(const std::string& line)>;

    // `log` writes the lines; a bounded log (core/limited_log.h), so that
    // many addresses cannot fill the journal either.
    explicit AttemptLimiter(Sink log) : log_(std::move(log)) {}

    // True while `address` has used up its attempts.
    bool Refused(const std::string& address, Clock::time_point now);
    // Counts a wrong token from `address`; logs the first of its window and
    // the moment it is refused.
    void Failed(const std::string& address, Clock::time_point now);

private:
    struct Window {
        Clock::time_point start;
        unsigned failures = 0;
    };
    Sink log_;
    std::map<std::string, Window> windows_;
};

} // namespace comcd::web
