// HTTP/1.1 requests read from a connection's bytes, one at a time, by
// Debian's http-parser: no I/O, and limits on every part a peer controls.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace comcd::web {

// The request line and headers together, the number of headers, and the body.
constexpr std::size_t MaxHeaderBytes = 8192;
constexpr std::size_t MaxHeaderCount = 64;
constexpr std::size_t MaxBodyBytes = 1024;

struct Request {
    std::string method;                                       // "GET"
    std::string path;                                         // "/api/send/5", not decoded
    std::string query;                                        // "token=...", without '?'
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;
    bool keepAlive = true;

    // The first header of that (lower-case) name; null when there is none.
    const std::string* Header(std::string_view name) const;
};

class RequestReader {
public:
    RequestReader();
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    void Add(std::string_view bytes);
    // The next complete request, when there is one.
    bool Next(Request& request);

    // Once the bytes cannot be read as HTTP: the status to answer (400, 413,
    // 431) and why, and nothing more is read.
    int FailedStatus() const { return failedStatus_; }
    const std::string& FailedReason() const { return failedReason_; }
    // Bytes taken but not read yet (those after a complete request).
    std::size_t Waiting() const { return pending_.size(); }

    struct Parser;

private:
    std::unique_ptr<Parser> parser_;
    std::string pending_;
    int failedStatus_ = 0;
    std::string failedReason_;
};

// A query's parameter, percent-decoded; empty when absent.
std::string QueryParameter(std::string_view query, std::string_view name);

// A path segment percent-decoded ("%E7%9C%8B" is one byte each; '+' stays
// '+', as in a path it is no blank); a '%' not followed by two hex digits
// stays as it is.
std::string PercentDecoded(std::string_view text);

} // namespace comcd::web
