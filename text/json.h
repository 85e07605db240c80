// JSON text as comcd writes it (its MQTT messages, and any front end that
// answers in JSON). It only writes JSON, in shapes fixed by the program, so a
// writer with a correct string escaper is all that is needed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text {

// `text` as a JSON string, quotes included: '"', '\\' and control characters
// escaped, valid UTF-8 kept as it is, each byte of an invalid sequence
// replaced by U+FFFD so that the result is always valid JSON.
std::string JsonString(std::string_view text);

// One JSON object, its members in the order they are added.
class JsonObject {
public:
    JsonObject& Add(std::string_view name, std::string_view text);
    JsonObject& Add(std::string_view name, const char* text) {
        return Add(name, std::string_view(text));
    }
    JsonObject& Add(std::string_view name, int number);
    JsonObject& Add(std::string_view name, bool value);
    JsonObject& Add(std::string_view name, const JsonObject& object);
    JsonObject& Add(std::string_view name, const std::vector<std::string>& texts);
    JsonObject& Add(std::string_view name, const std::vector<int>& numbers);

    std::string Text() const { return "{" + members_ + "}"; }

private:
    JsonObject& AddRaw(std::string_view name, std::string_view json);

    std::string members_;
};

} // namespace text
