#include "send/exchange.h"

#include "send/console.h"
#include "serial/unit_port.h"

#include <chrono>

namespace send {

namespace {

using Clock = std::chrono::steady_clock;

// The port layer offers the panel's status query and no blocking wait, so
// the queue is looked at every few milliseconds; against a line that moves a
// byte a millisecond that costs nothing worth measuring.
constexpr unsigned PollMs = 2;

// Reads what is waiting now; false when the port is no longer usable.
bool TakeWaiting(serial::Handle port, serial::Overlapped& overlapped,
                 std::vector<std::uint8_t>& into) {
    serial::Status status;
    return serial::ReadWaiting(port, overlapped, into, status);
}

} // namespace

Exchange SendCommand(serial::Handle port, serial::Overlapped& overlapped, std::uint8_t command,
                     unsigned waitMs) {
    Exchange result;
    result.command = command;
    std::vector<std::uint8_t> stale;
    if (waitMs > 0 && !TakeWaiting(port, overlapped, stale)) {
        return result;
    }
    std::uint32_t written = 0;
    result.sent = serial::Write(port, &command, 1, written, overlapped) && written == 1;
    if (!result.sent || waitMs == 0) {
        return result;
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(waitMs);
    Clock::time_point lastByte = start;
    for (;;) {
        const std::size_t before = result.reply.size();
        if (!TakeWaiting(port, overlapped, result.reply)) {
            break;
        }
        const Clock::time_point now = Clock::now();
        if (result.reply.size() > before) {
            lastByte = now;
        }
        if (now >= deadline || Interruption() != 0 ||
            (!result.reply.empty() && now - lastByte >= serial::ReplyQuietTime)) {
            break;
        }
        Pause(PollMs);
    }
    return result;
}

} // namespace send
