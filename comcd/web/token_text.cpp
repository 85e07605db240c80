#include "comcd/web/token_text.h"

#include "comcd/web/token_file.h"

namespace comcd::web {

namespace {

bool TokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

} // namespace

std::string TokenFromBytes(const unsigned char* bytes, std::size_t count) {
    static constexpr char Digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    for (std::size_t i = 0; i + 2 < count; i += 3) {
        const unsigned value = (bytes[i] << 16U) | (bytes[i + 1] << 8U) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            text += Digits[(value >> static_cast<unsigned>(shift)) & 63U];
        }
    }
    return text;
}

std::string TokenFromFile(std::string token, const std::string& path, std::string& error) {
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ' ||
                              token.back() == '\t')) {
        token.pop_back();
    }
    for (const char c : token) {
        if (!TokenCharacter(c)) {
            error = "the token in " + path +
                    " may hold only letters, digits and - _ . ~ (delete the file for a new one)";
            return {};
        }
    }
    if (token.size() < MinTokenLength) {
        error = "the token in " + path + " is shorter than " + std::to_string(MinTokenLength) +
                " characters (delete the file for a new one)";
        return {};
    }
    return token;
}

} // namespace comcd::web
