#include "comcd/mqtt/unit_id.h"

#include <algorithm>
#include <cstdint>

namespace mqtt {

namespace {

constexpr std::size_t MaxClientIdBytes = 23;
constexpr const char* ClientIdStart = "comcd-";
constexpr std::size_t HashDigits = 16;

// FNV-1a in hexadecimal: stable across builds and platforms, unlike std::hash.
std::string Hash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
    }
    static const char hex[] = "0123456789abcdef";
    std::string digits;
    for (int shift = 60; shift >= 0; shift -= 4) {
        digits += hex[(hash >> shift) & 0xF];
    }
    return digits;
}

bool LooksLikeHash(const std::string& text) {
    return text.size() == HashDigits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

std::string UnitId(const std::string& device) {
    std::string name = device;
    for (const char* folder : {"/dev/serial/by-id/", "/dev/serial/by-path/", "/dev/"}) {
        const std::string start = folder;
        if (name.compare(0, start.size(), start) == 0 && name.size() > start.size()) {
            name.erase(0, start.size());
            break;
        }
    }
    while (!name.empty() && name.front() == '/') {
        name.erase(0, 1);
    }
    for (char& c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!kept) {
            c = '_';
        }
    }
    return name.empty() ? "unit" : name;
}

} // namespace mqtt

namespace mqtt {

std::string DefaultPrefix(const std::string& unitId) {
    return "comc/" + unitId;
}

BrokerIds MakeBrokerIds(const std::string& prefix, const std::string& unitId) {
    const std::string start = ClientIdStart;
    const std::string defaultStart = DefaultPrefix("");
    // The prefix alone makes the client id, readable when it is a default
    // one: "comc/<name>" gives "comcd-<name>". A name that reads as a hash
    // would pass for another prefix's.
    const std::string name = prefix.compare(0, defaultStart.size(), defaultStart) == 0
                                 ? prefix.substr(defaultStart.size())
                                 : std::string();
    BrokerIds ids;
    if (!name.empty() && UnitId(name) == name && start.size() + name.size() <= MaxClientIdBytes &&
        !LooksLikeHash(name)) {
        ids.clientId = start + name;
    } else {
        ids.clientId = start + Hash(prefix);
    }
    // "comc_" and "comc-" never meet: no default node is ever a hashed one.
    ids.node =
        prefix == DefaultPrefix(unitId) ? "comc_" + unitId : "comc-" + unitId + "-" + Hash(prefix);
    return ids;
}

} // namespace mqtt
