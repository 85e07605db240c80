// lircd's socket protocol as text: a command line in, a reply packet out.
// No I/O: the connection (session.h) feeds lines and sends packets.
//
//   BEGIN
//   <the command, echoed>
//   SUCCESS | ERROR
//   [DATA
//   <n>
//   <n lines>]
//   END
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace comcd::lirc {

// The longest command line taken, its newline (LF or CR LF) not counted; a
// longer one is answered with ERROR and the connection is closed.
constexpr std::size_t MaxLineBytes = 4096;

struct Request {
    std::string echo;              // the line as the reply repeats it
    std::string verb;              // upper case: "SEND_ONCE"
    std::vector<std::string> args; // the words after it
};

// Splits a line (without its newline; a trailing CR is dropped) into words
// separated by blanks and tabs. Control characters (C1 ones written as UTF-8
// too) and bytes that are not valid UTF-8 are echoed as '?', so a reply is
// always printable text; the words keep them, and so never name a key.
Request ParseLine(std::string_view line);

// A reply packet. DATA is sent when `data` is not empty or `withData` is set
// (a valid reply may carry 0 lines). Every line is made printable as the
// echo is: a reason may quote what the client sent.
std::string Packet(const std::string& echo, bool success, const std::vector<std::string>& data,
                   bool withData = false);

// Cuts complete lines off the front of a receive buffer.
class LineSplitter {
public:
    // Appends what arrived.
    void Add(std::string_view bytes);
    // The next complete line (without its '\n'); false when none is complete.
    bool Next(std::string& line);
    // True when the next line is longer than MaxLineBytes, or more than
    // MaxLineBytes have come without its newline (a CR that may start it
    // aside).
    bool Overlong() const;
    // The first `count` bytes waiting.
    std::string_view Front(std::size_t count) const {
        return std::string_view(buffer_).substr(start_, count);
    }
    // Bytes waiting (a partial line, or lines not yet taken).
    std::size_t Waiting() const { return buffer_.size() - start_; }
    // The most a partial line can hold and not be Overlong: the longest line
    // and the CR of its CR LF.
    static constexpr std::size_t MaxPartialBytes = MaxLineBytes + 1;

private:
    std::string buffer_;
    std::size_t start_ = 0;
};

} // namespace comcd::lirc
