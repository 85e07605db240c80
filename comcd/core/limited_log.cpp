#include "comcd/core/limited_log.h"

#include "comcd/core/log.h"

#include <utility>

namespace comcd {

LimitedLog::LimitedLog(EventLoop& loop, std::string what, Sink sink)
    : loop_(loop), what_(std::move(what)), sink_(std::move(sink)) {}

LimitedLog::LimitedLog(EventLoop& loop, std::string what)
    : LimitedLog(loop, std::move(what), [](const std::string& line) { comcd::Log(line); }) {}

LimitedLog::~LimitedLog() {
    loop_.Cancel(window_);
    Flush();
}

void LimitedLog::Log(const std::string& line) {
    if (window_ == 0) {
        written_ = 0;
        window_ = loop_.After(LogWindow, [this] {
            window_ = 0;
            Flush();
        });
    }
    if (written_ < LogBurst) {
        ++written_;
        sink_(line);
        return;
    }
    ++heldBack_;
    last_ = line;
}

void LimitedLog::Flush() {
    if (heldBack_ == 0) {
        return;
    }
    sink_(std::to_string(heldBack_) + " more " + what_ + " not logged one by one within " +
          std::to_string(LogWindow.count() / 1000) + " s; the last: " + last_);
    heldBack_ = 0;
    last_.clear();
}

} // namespace comcd
