// One JSON object per output line, ASCII only (other characters as \u escapes),
// so the harness reads the driver's output whatever Wine's code pages are.
#pragma once

#include <string>

class JsonLine {
public:
    JsonLine& Add(const char* key, const std::wstring& value);
    JsonLine& Add(const char* key, long long value);
    JsonLine& AddBool(const char* key, bool value);
    JsonLine& AddRaw(const char* key, const std::string& json);
    std::string Text() const { return "{" + body_ + "}"; }
    // Writes the line to standard output.
    void Print() const;

private:
    void Key(const char* key);
    std::string body_;
};

std::string JsonString(const std::wstring& value);
