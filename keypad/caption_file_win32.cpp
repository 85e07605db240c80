// The caption file through the Windows profile function, in the ANSI code page.
#include "keypad/caption_file.h"

#include <windows.h>

namespace keypad {

struct CaptionFile::Source {
    std::string path; // in the ANSI code page; empty when it cannot be named so
};

namespace {

// The profile function's buffer: a value holds at most 2047 bytes.
constexpr DWORD ValueBufferSize = 2048;

std::wstring Widen(const std::string& text, UINT codePage) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

// `lossless` tells whether every character had a counterpart in the code page.
std::string Narrow(const std::wstring& wide, UINT codePage, bool* lossless = nullptr) {
    const int size = static_cast<int>(wide.size());
    // UTF-8 takes no replacement flags; it loses nothing anyway.
    const bool check = lossless != nullptr && codePage != CP_UTF8;
    const DWORD flags = check ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = check ? &usedDefault : nullptr;
    const int length =
        WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), size, text.data(), length, nullptr,
                        usedDefaultOut);
    if (lossless != nullptr) {
        *lossless = usedDefault == FALSE;
    }
    return text;
}

// The profile function takes an ANSI path. A path with characters outside the
// ANSI code page is named by its short (8.3) form, which exists only for a
// file that exists; a missing file reads as defaults either way.
std::string AnsiPath(const std::string& utf8Path) {
    const std::wstring wide = Widen(utf8Path, CP_UTF8);
    bool lossless = false;
    std::string ansi = Narrow(wide, CP_ACP, &lossless);
    if (lossless) {
        return ansi;
    }
    std::wstring shortPath(MAX_PATH, L'\0');
    const DWORD length =
        GetShortPathNameW(wide.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    if (length == 0 || length >= shortPath.size()) {
        return {};
    }
    shortPath.resize(length);
    ansi = Narrow(shortPath, CP_ACP, &lossless);
    return lossless ? ansi : std::string();
}

} // namespace

CaptionFile::CaptionFile(const std::string& path)
    : source_(std::make_unique<Source>(Source{AnsiPath(path)})) {}

CaptionFile::~CaptionFile() = default;

std::string CaptionFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) const {
    if (source_->path.empty()) {
        return defaultValue;
    }
    char value[ValueBufferSize];
    const DWORD length =
        GetPrivateProfileStringA(Narrow(Widen(section, CP_UTF8), CP_ACP).c_str(),
                                 Narrow(Widen(ident, CP_UTF8), CP_ACP).c_str(),
                                 Narrow(Widen(defaultValue, CP_UTF8), CP_ACP).c_str(), value,
                                 ValueBufferSize, source_->path.c_str());
    return Narrow(Widen(std::string(value, length), CP_ACP), CP_UTF8);
}

} // namespace keypad
