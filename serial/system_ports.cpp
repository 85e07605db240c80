#include "serial/system_ports.h"

#include <cstddef>
#include <utility>

namespace serial {

namespace {

// The name split into its text and its trailing number ("ttyUSB", 10).
std::pair<std::string, unsigned long long> Split(const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9' &&
           name.size() - digits < 18) {
        --digits;
    }
    unsigned long long number = 0;
    for (std::size_t i = digits; i < name.size(); ++i) {
        number = number * 10 + static_cast<unsigned long long>(name[i] - '0');
    }
    return {name.substr(0, digits), number};
}

} // namespace

namespace {

SystemPortSource& Source() {
    static SystemPortSource source = nullptr;
    return source;
}

} // namespace

std::vector<SystemPort> ListSystemPorts() {
    return Source() != nullptr ? Source()() : ListPlatformPorts();
}

SystemPortSource ReplaceSystemPortSource(SystemPortSource source) {
    std::swap(source, Source());
    return source;
}

bool NaturalLess(const std::string& a, const std::string& b) {
    const auto left = Split(a);
    const auto right = Split(b);
    if (left != right) {
        return left < right;
    }
    return a < b; // "ttyS01" and "ttyS1" stay apart
}

} // namespace serial
