#include "comcd/lirc/protocol.h"

#include <algorithm>
#include <cctype>

namespace comcd::lirc {

namespace {

// The length of the UTF-8 sequence at `i`, 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

std::string Printable(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t n = c >= 0x80 ? Utf8Length(line, i) : 0; n > 0) {
            out.append(line.substr(i, n));
            i += n;
        } else {
            out += c == '\t' ? ' ' : '?';
            ++i;
        }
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

bool LineSplitter::Next(std::string& line) {
    const std::size_t end = buffer_.find('\n', start_);
    if (end == std::string::npos || end - start_ > MaxLineBytes) {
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
    const std::size_t length = end == std::string::npos ? buffer_.size() - start_ : end - start_;
    return length > MaxLineBytes;
}

} // namespace comcd::lirc
