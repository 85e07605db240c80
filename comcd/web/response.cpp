#include "comcd/web/response.h"

#include "text/json.h"

namespace comcd::web {

namespace {

const char* StatusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// The page loads only its own script, style, icon and manifest, talks only
// to its own origin, and may not be framed.
constexpr const char* CommonHeaders =
    "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
    "img-src 'self'; connect-src 'self'; manifest-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'\r\n"
    "X-Frame-Options: DENY\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cross-Origin-Resource-Policy: same-origin\r\n"
    "Cache-Control: no-store\r\n";

} // namespace

Response ErrorResponse(int status, const std::string& why) {
    return {status, "application/json", text::JsonObject().Add("error", why).Text() + "\n", {}};
}

std::string ResponseBytes(const Response& response, bool keepAlive, bool head) {
    std::string bytes = "HTTP/1.1 " + std::to_string(response.status) + ' ' +
                        StatusText(response.status) + "\r\n" + CommonHeaders;
    if (!response.contentType.empty()) {
        bytes += "Content-Type: " + response.contentType + "\r\n";
    }
    for (const auto& [name, value] : response.headers) {
        bytes.append(name).append(": ").append(value).append("\r\n");
    }
    bytes += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (!keepAlive) {
        bytes += "Connection: close\r\n";
    }
    bytes += "\r\n";
    if (!head) {
        bytes += response.body;
    }
    return bytes;
}

std::string EventStreamHead() {
    return std::string("HTTP/1.1 200 OK\r\n") + CommonHeaders +
           "Content-Type: text/event-stream; charset=utf-8\r\n"
           "X-Accel-Buffering: no\r\n"
           "\r\n";
}

} // namespace comcd::web
