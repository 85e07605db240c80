// Log lines that a client can cause at will (an ended or a refused
// connection, a failed send, a refused message), bounded so that no client
// can fill the journal: in each window of LogWindow, the first LogBurst lines
// are written; the rest are counted, and one line at the window's end says
// how many were left out, with the last of them.
#pragma once

#include "comcd/core/event_loop.h"

#include <cstddef>
#include <functional>
#include <string>

namespace comcd {

constexpr Milliseconds LogWindow{60000};
constexpr std::size_t LogBurst = 20;

class LimitedLog {
public:
    using Sink = std::function<void(const std::string& line)>;

    // `what` names the lines in the count ("failed sends"); `sink` writes one.
    LimitedLog(EventLoop& loop, std::string what, Sink sink);
    LimitedLog(EventLoop& loop, std::string what);
    ~LimitedLog(); // tells what it held back
    LimitedLog(const LimitedLog&) = delete;
    LimitedLog& operator=(const LimitedLog&) = delete;

    void Log(const std::string& line);

private:
    void Flush();

    EventLoop& loop_;
    std::string what_;
    Sink sink_;
    TimerId window_ = 0;
    std::size_t written_ = 0;
    unsigned long heldBack_ = 0;
    std::string last_;
};

} // namespace comcd
