#include "text/wide.h"

#include <windows.h>

#include <climits>

namespace text {

static_assert(CodePageUtf8 == CP_UTF8 && CodePageAnsi == CP_ACP);

std::wstring Widen(std::string_view bytes, unsigned codePage) {
    if (bytes.empty() || bytes.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view wide, unsigned codePage, bool* lossless) {
    if (lossless != nullptr) {
        *lossless = true;
    }
    if (wide.empty() || wide.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    // UTF-8 takes no replacement flags; it loses nothing anyway.
    const bool check = lossless != nullptr && codePage != CP_UTF8;
    const DWORD flags = check ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    const int length =
        WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), length, nullptr,
                        check ? &usedDefault : nullptr);
    if (check) {
        *lossless = usedDefault == FALSE;
    }
    return bytes;
}

} // namespace text
