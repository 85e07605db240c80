#include "json.h"

#include <windows.h>

#include <cstdio>

std::string JsonString(const std::wstring& value) {
    std::string out = "\"";
    for (const wchar_t c : value) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out + "\"";
}

void JsonLine::Key(const char* key) {
    if (!body_.empty()) {
        body_ += ",";
    }
    body_ += "\"";
    body_ += key;
    body_ += "\":";
}

JsonLine& JsonLine::Add(const char* key, const std::wstring& value) {
    Key(key);
    body_ += JsonString(value);
    return *this;
}

JsonLine& JsonLine::Add(const char* key, long long value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::AddBool(const char* key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::AddRaw(const char* key, const std::string& json) {
    Key(key);
    body_ += json;
    return *this;
}

void JsonLine::Print() const {
    const std::string line = Text() + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}
