// An HTTP response as the web front end sends it: every one carries the
// headers that keep the page to itself (no framing, no sniffing, no referrer,
// a policy that loads nothing from elsewhere) and is never cached.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace comcd::web {

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // beyond the usual ones
};

// A JSON error: {"error": why}.
Response ErrorResponse(int status, const std::string& why);

// The response's bytes. `keepAlive` false adds "Connection: close"; `head`
// leaves the body out (its length stays).
std::string ResponseBytes(const Response& response, bool keepAlive, bool head);

// The head of an event stream (text/event-stream, kept open).
std::string EventStreamHead();

} // namespace comcd::web
