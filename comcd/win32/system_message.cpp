#include "comcd/win32/system_message.h"

#include "host/win32/system_message.h"

namespace comcd::win32 {

std::string SystemMessage(unsigned long code) {
    std::string text = host::SystemMessage(code);
    // A log line goes on after it ("...: <text>; retrying"), so no full stop.
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace comcd::win32
