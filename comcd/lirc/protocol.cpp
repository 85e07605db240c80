#include "comcd/lirc/protocol.h"

#include "text/utf8.h"

#include <algorithm>
#include <cctype>

namespace comcd::lirc {

namespace {

std::string Printable(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    while (!line.empty()) {
        std::size_t length = text::PrintableLength(line);
        if (length > 0) {
            out.append(line.substr(0, length));
        } else {
            // A C1 control is one character, and one '?' as a C0 one is.
            length = std::max<std::size_t>(text::Utf8SequenceLength(line), 1);
            out += line.front() == '\t' ? ' ' : '?';
        }
        line.remove_prefix(length);
    }
    return out;
}

} // namespace

Request ParseLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    Request request;
    request.echo = Printable(line);
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            request.args.emplace_back(line.substr(start, i - start));
        }
    }
    if (!request.args.empty()) {
        request.verb = request.args.front();
        request.args.erase(request.args.begin());
        std::transform(request.verb.begin(), request.verb.end(), request.verb.begin(), [](char c) {
            return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        });
    }
    return request;
}

std::string Packet(const std::string& echo, bool success, const std::vector<std::string>& data,
                   bool withData) {
    std::string packet = "BEGIN\n" + Printable(echo) + '\n' + (success ? "SUCCESS\n" : "ERROR\n");
    if (withData || !data.empty()) {
        packet += "DATA\n" + std::to_string(data.size()) + '\n';
        for (const std::string& line : data) {
            packet += Printable(line) + '\n';
        }
    }
    return packet + "END\n";
}

void LineSplitter::Add(std::string_view bytes) {
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

namespace {

// A line's length without its newline, CR LF or LF; a CR that ends what has
// come may be the first half of one.
std::size_t LineLength(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
}

} // namespace

bool LineSplitter::Next(std::string& line) {
    const std::size_t end = buffer_.find('\n', start_);
    if (end == std::string::npos ||
        LineLength(std::string_view(buffer_).substr(start_, end - start_)) > MaxLineBytes) {
        return false;
    }
    line.assign(buffer_, start_, end - start_);
    start_ = end + 1;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return true;
}

bool LineSplitter::Overlong() const {
    const std::size_t end = buffer_.find('\n', start_);
    const std::string_view waiting = std::string_view(buffer_).substr(start_);
    return LineLength(waiting.substr(0, end == std::string::npos ? waiting.size() : end - start_)) >
           MaxLineBytes;
}

} // namespace comcd::lirc
