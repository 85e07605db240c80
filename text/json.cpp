#include "text/json.h"

#include "text/utf8.h"

#include <cstdint>

namespace text {

std::string JsonString(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text.substr(i));
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
                continue;
            }
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

JsonObject& JsonObject::AddRaw(std::string_view name, std::string_view json) {
    if (!members_.empty()) {
        members_ += ',';
    }
    members_ += JsonString(name);
    members_ += ':';
    members_ += json;
    return *this;
}

JsonObject& JsonObject::Add(std::string_view name, std::string_view text) {
    return AddRaw(name, JsonString(text));
}

JsonObject& JsonObject::Add(std::string_view name, int number) {
    return AddRaw(name, std::to_string(number));
}

JsonObject& JsonObject::Add(std::string_view name, bool value) {
    return AddRaw(name, value ? "true" : "false");
}

JsonObject& JsonObject::Add(std::string_view name, const JsonObject& object) {
    return AddRaw(name, object.Text());
}

JsonObject& JsonObject::Add(std::string_view name, const std::vector<std::string>& texts) {
    std::string array = "[";
    for (const std::string& text : texts) {
        array += (array.size() > 1 ? "," : "") + JsonString(text);
    }
    return AddRaw(name, array + "]");
}

JsonObject& JsonObject::Add(std::string_view name, const std::vector<int>& numbers) {
    std::string array = "[";
    for (const int number : numbers) {
        array += (array.size() > 1 ? "," : "") + std::to_string(number);
    }
    return AddRaw(name, array + "]");
}

} // namespace text
