#include "modem_line_recorder.h"

#include <cstdarg>
#include <dlfcn.h>
#include <mutex>
#include <sys/ioctl.h>
#include <utility>

namespace serialtest {

namespace {

std::mutex guard;
bool recording = false;
std::vector<ModemLineRequest> recorded;

using Ioctl = int (*)(int, unsigned long, ...);

// The C library's, found past this program's own definition.
Ioctl Next() {
    static const Ioctl next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    return next;
}

void Note(unsigned long request, const void* argument) {
    if (request != TIOCMBIS && request != TIOCMBIC && request != TIOCMSET) {
        return;
    }
    const std::lock_guard<std::mutex> lock(guard);
    if (recording) {
        recorded.push_back({request, argument != nullptr ? *static_cast<const int*>(argument) : 0});
    }
}

} // namespace

ModemLineRecording::ModemLineRecording() {
    const std::lock_guard<std::mutex> lock(guard);
    recorded.clear();
    recording = true;
}

ModemLineRecording::~ModemLineRecording() {
    const std::lock_guard<std::mutex> lock(guard);
    recording = false;
}

std::vector<ModemLineRequest> ModemLineRecording::requests() const {
    const std::lock_guard<std::mutex> lock(guard);
    return recorded;
}

std::string Describe(const ModemLineRequest& request) {
    std::string text = request.request == TIOCMBIS   ? "raise"
                       : request.request == TIOCMBIC ? "drop"
                                                     : "set";
    for (const auto& [bit, name] : {std::pair{TIOCM_DTR, " DTR"}, std::pair{TIOCM_RTS, " RTS"}}) {
        if ((request.lines & bit) != 0) {
            text += name;
        }
    }
    if ((request.lines & ~(TIOCM_DTR | TIOCM_RTS)) != 0) {
        text += " others";
    }
    return text;
}

} // namespace serialtest

// Every ioctl of the program, the port layer's included, comes here first: a
// definition in the program itself is found before the C library's, and
// before a sanitizer runtime's (whose are weak), without preloading anything.
// Every request takes at most one argument, a pointer or an integer.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    serialtest::Note(request, argument);
    return serialtest::Next()(fd, request, argument);
}
