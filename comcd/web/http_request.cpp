#include "comcd/web/http_request.h"

#include "text/ascii_case.h"

#include <http_parser.h>

namespace comcd::web {

struct RequestReader::Parser {
    http_parser parser{};
    http_parser_settings settings{};
    Request request;
    enum class Last { None, Field, Value };
    std::string field; // the header name being read
    Last last = Last::None;
    bool fieldAtEnd = false;          // the last piece of the name ended the read
    const char* chunkBegin = nullptr; // the bytes being read now
    const char* chunkEnd = nullptr;
    bool complete = false;
    std::size_t headerBytes = 0;
    int tooLarge = 0; // the status a limit calls for
    std::string why;

    // Counts a piece of the request line or headers against the limit.
    bool Count(std::size_t length) {
        headerBytes += length;
        if (headerBytes > MaxHeaderBytes) {
            tooLarge = 431;
            why = "headers longer than " + std::to_string(MaxHeaderBytes) + " bytes";
            return false;
        }
        return true;
    }

    // A header named `field`, its value to come.
    bool StartHeader() {
        if (request.headers.size() >= MaxHeaderCount) {
            tooLarge = 431;
            why = "more than " + std::to_string(MaxHeaderCount) + " headers";
            return false;
        }
        request.headers.emplace_back(text::AsciiLower(field), std::string());
        return true;
    }

    static Parser& Of(http_parser* p) { return *static_cast<Parser*>(p->data); }

    Parser() {
        http_parser_init(&parser, HTTP_REQUEST);
        parser.data = this;
        http_parser_settings_init(&settings);
        settings.on_message_begin = [](http_parser* p) {
            Parser& self = Of(p);
            self.request = {};
            self.field.clear();
            self.last = Last::None;
            self.headerBytes = 0;
            return 0;
        };
        settings.on_url = [](http_parser* p, const char* at, std::size_t length) {
            Parser& self = Of(p);
            if (!self.Count(length)) {
                return 1;
            }
            self.request.path.append(at, length);
            return 0;
        };
        settings.on_header_field = [](http_parser* p, const char* at, std::size_t length) {
            Parser& self = Of(p);
            if (!self.Count(length)) {
                return 1;
            }
            // A name goes on in the next read only from where the last read
            // ended; otherwise the name before had an empty value.
            if (self.last == Last::Field && self.fieldAtEnd && at == self.chunkBegin) {
                self.field.append(at, length);
            } else {
                if (self.last == Last::Field && !self.StartHeader()) {
                    return 1;
                }
                self.field.assign(at, length);
            }
            self.last = Last::Field;
            self.fieldAtEnd = at + length == self.chunkEnd;
            return 0;
        };
        settings.on_header_value = [](http_parser* p, const char* at, std::size_t length) {
            Parser& self = Of(p);
            if (!self.Count(length)) {
                return 1;
            }
            if (self.last == Last::Field && !self.StartHeader()) {
                return 1;
            }
            self.last = Last::Value;
            self.request.headers.back().second.append(at, length);
            return 0;
        };
        settings.on_headers_complete = [](http_parser* p) {
            Parser& self = Of(p);
            if (self.last == Last::Field && !self.StartHeader()) {
                return -1;
            }
            self.last = Last::None;
            if ((p->flags & F_CONTENTLENGTH) != 0 && p->content_length > MaxBodyBytes) {
                self.tooLarge = 413;
                self.why = "a body longer than " + std::to_string(MaxBodyBytes) + " bytes";
                return -1;
            }
            return 0;
        };
        settings.on_body = [](http_parser* p, const char* at, std::size_t length) {
            Parser& self = Of(p);
            if (self.request.body.size() + length > MaxBodyBytes) {
                self.tooLarge = 413;
                self.why = "a body longer than " + std::to_string(MaxBodyBytes) + " bytes";
                return 1;
            }
            self.request.body.append(at, length);
            return 0;
        };
        settings.on_message_complete = [](http_parser* p) {
            Parser& self = Of(p);
            Request& r = self.request;
            r.method = http_method_str(static_cast<http_method>(p->method));
            r.keepAlive = http_should_keep_alive(p) != 0 && p->upgrade == 0;
            const std::size_t mark = r.path.find('?');
            if (mark != std::string::npos) {
                r.query = r.path.substr(mark + 1);
                r.path.erase(mark);
            }
            if (const std::size_t hash = r.query.find('#'); hash != std::string::npos) {
                r.query.erase(hash);
            }
            self.complete = true;
            // One request at a time: the rest waits until this one is answered.
            http_parser_pause(p, 1);
            return 0;
        };
    }
};

const std::string* Request::Header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (field == name) {
            return &value;
        }
    }
    return nullptr;
}

RequestReader::RequestReader() : parser_(std::make_unique<Parser>()) {}

RequestReader::~RequestReader() = default;

void RequestReader::Add(std::string_view bytes) {
    if (failedStatus_ == 0) {
        pending_.append(bytes);
    }
}

bool RequestReader::Next(Request& request) {
    if (failedStatus_ != 0 || pending_.empty()) {
        return false;
    }
    Parser& p = *parser_;
    http_parser_pause(&p.parser, 0);
    p.complete = false;
    p.chunkBegin = pending_.data();
    p.chunkEnd = pending_.data() + pending_.size();
    const std::size_t taken =
        http_parser_execute(&p.parser, &p.settings, pending_.data(), pending_.size());
    const auto error = static_cast<http_errno>(p.parser.http_errno);
    if (error != HPE_OK && error != HPE_PAUSED) {
        failedStatus_ = p.tooLarge != 0 ? p.tooLarge : 400;
        failedReason_ = p.tooLarge != 0 ? p.why : http_errno_description(error);
        pending_.clear();
        return false;
    }
    pending_.erase(0, taken);
    if (!p.complete) {
        return false;
    }
    request = std::move(p.request);
    p.request = {};
    return true;
}

namespace {

int HexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

std::string Decoded(std::string_view raw, bool plusIsBlank) {
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && HexDigit(raw[i + 1]) >= 0 &&
            HexDigit(raw[i + 2]) >= 0) {
            value += static_cast<char>(HexDigit(raw[i + 1]) * 16 + HexDigit(raw[i + 2]));
            i += 2;
        } else {
            value += plusIsBlank && raw[i] == '+' ? ' ' : raw[i];
        }
    }
    return value;
}

} // namespace

std::string PercentDecoded(std::string_view text) {
    return Decoded(text, false);
}

std::string QueryParameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) != name || equals == std::string_view::npos) {
            continue;
        }
        return Decoded(pair.substr(equals + 1), true);
    }
    return {};
}

} // namespace comcd::web
