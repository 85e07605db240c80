#include "comcd/web/auth.h"

#include "text/ascii_case.h"

#include <algorithm>

namespace comcd::web {

bool SameSecret(std::string_view given, std::string_view secret) {
    if (given.size() > MaxSecretLength || secret.size() > MaxSecretLength) {
        return false;
    }
    // Every byte of the whole span, the shorter padded: neither the place of
    // the first difference nor either length changes the time taken.
    std::size_t difference = given.size() ^ secret.size();
    for (std::size_t i = 0; i < MaxSecretLength; ++i) {
        const auto g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0U;
        const auto s = i < secret.size() ? static_cast<unsigned char>(secret[i]) : 0U;
        difference |= g ^ s;
    }
    return difference == 0;
}

std::string CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const std::size_t semicolon = header.find(';');
        std::string_view pair = header.substr(0, semicolon);
        header =
            semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            return std::string(pair.substr(equals + 1));
        }
    }
    return {};
}

Credentials RequestCredentials(const std::string* authorization, const std::string* cookie) {
    Credentials c;
    constexpr std::string_view Bearer = "bearer ";
    // The scheme's name is case-insensitive (RFC 9110).
    if (authorization != nullptr && authorization->size() >= Bearer.size() &&
        text::SameIgnoringAsciiCase(std::string_view(*authorization).substr(0, Bearer.size()),
                                    Bearer)) {
        c.given = true;
        c.token = authorization->substr(Bearer.size());
        return c;
    }
    if (cookie != nullptr) {
        c.token = CookieValue(*cookie, CookieName);
        c.given = !c.token.empty();
        c.fromCookie = c.given;
    }
    return c;
}

bool AttemptLimiter::Refused(const std::string& address, Clock::time_point now) {
    const auto found = windows_.find(address);
    if (found == windows_.end()) {
        return false;
    }
    if (now - found->second.start >= AttemptWindow) {
        windows_.erase(found);
        return false;
    }
    return found->second.failures >= MaxFailedAttempts;
}

void AttemptLimiter::Failed(const std::string& address, Clock::time_point now) {
    auto found = windows_.find(address);
    if (found != windows_.end() && now - found->second.start >= AttemptWindow) {
        windows_.erase(found);
        found = windows_.end();
    }
    if (found == windows_.end()) {
        if (windows_.size() >= MaxTrackedAddresses) {
            windows_.erase(std::min_element(
                windows_.begin(), windows_.end(),
                [](const auto& a, const auto& b) { return a.second.start < b.second.start; }));
        }
        found = windows_.emplace(address, Window{now, 0}).first;
        log_("web: a wrong token from " + address);
    }
    if (++found->second.failures == MaxFailedAttempts) {
        log_("web: " + std::to_string(MaxFailedAttempts) + " wrong tokens from " + address +
             " within " + std::to_string(AttemptWindow.count()) +
             " s; refusing it until the minute is over");
    }
}

} // namespace comcd::web
