// Who may use the page and the API: the holder of the token, shown either
// once in the address (then kept in a cookie), or as a bearer token by
// scripts. Wrong tokens are counted per address: past a few in a minute the
// address is refused for the rest of that minute, and the log tells of it
// once per address and minute, so a guesser fills neither the log nor the
// daemon's memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace comcd::web {

constexpr const char* CookieName = "comcd_token";
// Wrong tokens an address may send in AttemptWindow before it is refused.
constexpr unsigned MaxFailedAttempts = 10;
constexpr std::chrono::seconds AttemptWindow{60};
// Addresses remembered at once; past that the oldest window is forgotten.
constexpr std::size_t MaxTrackedAddresses = 256;

// Equal, in a time that depends only on the lengths.
bool SameSecret(std::string_view a, std::string_view b);

// The token a request carries: "Authorization: Bearer T", else the cookie.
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
    std::map<std::string, Window> windows_;
};

} // namespace comcd::web
