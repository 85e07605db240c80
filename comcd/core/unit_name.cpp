#include "comcd/core/unit_name.h"

#include "comcd/mqtt/unit_id.h"
#include "text/utf8.h"

#include <algorithm>

namespace comcd {

std::string CheckUnitName(const std::string& text) {
    if (text.find_first_not_of(" \t") == std::string::npos) {
        return "needs a name";
    }
    if (text.size() > MaxUnitNameBytes) {
        return "takes a name of at most " + std::to_string(MaxUnitNameBytes) + " bytes";
    }
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
    if (control || !text::IsValidUtf8(text)) {
        return "takes a name in UTF-8 without control characters";
    }
    return {};
}

std::string UnitName(const std::optional<std::string>& given, const std::string& device) {
    return given ? *given : "comc " + mqtt::UnitId(device);
}

} // namespace comcd
