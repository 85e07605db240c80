#include "host/win32/system_message.h"

#include "text/wide.h"

#include <windows.h>

namespace host {

std::string SystemMessage(unsigned long code) {
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, 512, nullptr);
    while (length > 0 &&
           (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) {
        --length;
    }
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            text[i] = L' ';
        }
    }
    return length > 0 ? text::Narrow(std::wstring_view(text, length))
                      : "error " + std::to_string(code);
}

} // namespace host
