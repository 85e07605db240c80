// What each request asks for, decided without I/O: a response at once, a key
// for the unit (answered once the unit has had it), a macro (answered once it
// has run or failed), or the event stream.
// Every path but the manifest and the icons needs the token; a request that
// changes something on the strength of the cookie alone must come from the
// page's own origin.
#pragma once

#include "comcd/web/http_request.h"
#include "comcd/web/response.h"
#include "comcd/web/service.h"

#include <cstdint>
#include <string>
#include <vector>

namespace comcd::web {

struct Route {
    enum Kind { Respond, Press, Macro, Stream };
    Kind kind = Respond;
    Response response;               // Respond
    std::vector<std::uint8_t> bytes; // Press: the command bytes
    Milliseconds replyWait{0};       // Press: how long to wait for the answer
    int key = -1;                    // Press: the key
    std::string mode;                // Press: "send" or "learn"
    std::string macro;               // Macro: its name as the caption file writes it
};

// `address` is the peer's, for counting wrong tokens.
Route Decide(const Request& request, Service& service, const std::string& address);

// The response to a key pressed: its outcome and the unit's answer.
Response PressResponse(const Route& press, const JobResult& result, const KeyCaptions& captions);

// The response to a macro asked for: how it ended, or why it did not start.
Response MacroResponse(const std::string& name, const MacroOutcome& outcome);

} // namespace comcd::web
