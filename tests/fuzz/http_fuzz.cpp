// libFuzzer target for comcd's web front end: from a connection's bytes to
// the requests read from them and what each is routed to. Reading and routing
// must never crash, and must keep their promises, checked here: the same
// requests however the bytes are cut into reads (and a failure or none alike),
// nothing past the limits
// taken, a failed stream answered with one of its statuses, and no key sent
// or macro run without the token.
#include "comcd/core/event_loop.h"
#include "comcd/core/macro_player.h"
#include "comcd/core/remotes.h"
#include "comcd/core/unit_queue.h"
#include "comcd/web/http_request.h"
#include "comcd/web/routes.h"
#include "comcd/web/service.h"
#include "macro/book.h"
#include "text/ascii_case.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace comcd;
using namespace comcd::web;

void Require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "the web front end broke its promise: %s\n", promise);
        std::abort();
    }
}

constexpr const char* Token = "fuzz-token-0123456789abcdef";

struct Read {
    std::vector<Request> requests;
    int failed = 0;
};

Read ReadAll(std::string_view bytes, std::size_t step) {
    Read read;
    RequestReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        reader.Add(bytes.substr(at, step));
        Request request;
        while (reader.Next(request)) {
            read.requests.push_back(request);
        }
    }
    read.failed = reader.FailedStatus();
    return read;
}

bool Same(const Request& a, const Request& b) {
    return a.method == b.method && a.path == b.path && a.query == b.query &&
           a.headers == b.headers && a.body == b.body && a.keepAlive == b.keepAlive;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Read whole = ReadAll(bytes, bytes.size() + 1);
    const Read pieces = ReadAll(bytes, 1 + size % 7);
    // Which fault is seen first in bytes with two (a header too many, then a
    // bad character) may depend on the cuts; that there is one may not.
    Require(whole.requests.size() == pieces.requests.size() &&
                (whole.failed == 0) == (pieces.failed == 0),
            "the same requests however the bytes are cut");
    for (std::size_t i = 0; i < whole.requests.size(); ++i) {
        Require(Same(whole.requests[i], pieces.requests[i]), "the same request in pieces");
    }
    Require(whole.failed == 0 || whole.failed == 400 || whole.failed == 413 || whole.failed == 431,
            "a broken stream answered 400, 413 or 431");

    static EventLoop loop;
    static UnitQueue queue(
        loop, [](std::string*) { return serial::Handle(nullptr); }, "fuzz");
    static const Remotes remotes({}, KeyCaptions{});
    // A macro that runs and one refused for its name.
    static MacroPlayer macros(
        loop, queue,
        macro::Book("fuzz.ini", {{{"tv", "1, wait 10, 2", 1}, {"KEY3", "1", 2}}, {}, 0}, {}));
    static Service service{loop, queue,  macros, remotes, {},
                           {},   "fuzz", Token,  false,   AttemptLimiter([](const std::string&) {}),
                           {},   0};
    for (const Request& request : whole.requests) {
        Require(request.body.size() <= MaxBodyBytes, "a body within its limit");
        Require(request.headers.size() <= MaxHeaderCount, "headers within their count");
        const Route route = Decide(request, service, "192.0.2.1");
        if (route.kind == Route::Press || route.kind == Route::Macro) {
            const std::string* authorization = request.Header("authorization");
            const std::string* cookie = request.Header("cookie");
            const bool bearer =
                authorization != nullptr && authorization->size() > 7 &&
                text::SameIgnoringAsciiCase(authorization->substr(0, 7), "bearer ") &&
                authorization->substr(7) == Token;
            const bool withCookie = cookie != nullptr && cookie->find(Token) != std::string::npos;
            Require(bearer || withCookie, "no key pressed or macro run without the token");
        }
        if (route.kind == Route::Press) {
            Require(route.bytes.size() == 1 && route.key >= 0 && route.key < keypad::KEY_COUNT,
                    "a press is one key's byte");
        }
        if (route.kind == Route::Macro) {
            Require(route.macro == "tv", "only a macro that runs is run");
        }
        if (route.kind == Route::Respond) {
            Require(route.response.status >= 200 && route.response.status < 600, "an HTTP status");
        }
    }
    return 0;
}
