#include "comcd/web/routes.h"

#include "comcd/web/assets.h"
#include "serial/command.h"
#include "text/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace comcd::web {

namespace {

constexpr const char* LoginCookieAttributes =
    "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict";

const Asset* FindAsset(std::string_view path) {
    const auto& all = Assets();
    const auto found =
        std::find_if(all.begin(), all.end(), [path](const Asset& a) { return a.path == path; });
    return found == all.end() ? nullptr : &*found;
}

Response AssetResponse(const Asset& asset) {
    return {200, std::string(asset.contentType), std::string(asset.bytes), {}};
}

// Shown to a browser that comes without the token.
Response LoginNeeded() {
    return {401,
            "text/html; charset=utf-8",
            "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>comcd</title></head><body><h1>需要令牌</h1>"
            "<p>请打开 comcd 日志里给出的地址（带 ?token=…），或在令牌文件里找到令牌。</p>"
            "</body></html>\n",
            {{"WWW-Authenticate", "Bearer realm=\"comcd\""}}};
}

Response Unauthorized(const char* why) {
    Response r = ErrorResponse(401, why);
    r.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"comcd\"");
    return r;
}

Response MethodNotAllowed(const char* allow) {
    Response r = ErrorResponse(405, std::string("use ") + allow);
    r.headers.emplace_back("Allow", allow);
    return r;
}

// A change asked for on the cookie alone must come from the page itself: a
// page elsewhere in the same browser would carry the cookie too.
bool FromOwnOrigin(const Request& request) {
    if (const std::string* site = request.Header("sec-fetch-site")) {
        return *site == "same-origin";
    }
    const std::string* origin = request.Header("origin");
    const std::string* host = request.Header("host");
    // Behind a proxy that speaks HTTPS the page's origin is https://.
    return origin != nullptr && host != nullptr &&
           (*origin == "http://" + *host || *origin == "https://" + *host);
}

// Each macro in the file's order: its name, and why it is refused (the
// line comcd logged at its start), empty when it runs.
std::vector<text::JsonObject> MacrosJson(const macro::Book& book) {
    std::vector<text::JsonObject> macros;
    macros.reserve(book.All().size());
    for (const macro::Macro& m : book.All()) {
        macros.push_back(text::JsonObject().Add("name", m.name).Add("error", m.error));
    }
    return macros;
}

std::string KeysJson(const Service& service) {
    std::vector<text::JsonObject> keys;
    keys.reserve(keypad::KEY_COUNT);
    for (int key = 0; key < keypad::KEY_COUNT; ++key) {
        keys.push_back(text::JsonObject()
                           .Add("key", key)
                           .Add("caption", service.captions[static_cast<std::size_t>(key)])
                           .Add("name", service.remotes.KeyName(key))
                           .Add("linux", service.linuxNames[static_cast<std::size_t>(key)])
                           .Add("block", key / keypad::KeysPerBlock));
    }
    const Availability now = service.queue.Current();
    return text::JsonObject()
               .Add("unit", service.unitName)
               .Add("available", now.available)
               .Add("reason", now.reason)
               .Add("modes", std::vector<std::string>{"send", "learn"})
               .Add("keys", keys)
               .Add("macros", MacrosJson(service.macros.Book()))
               .Text() +
           "\n";
}

// The body of a key press: nothing, or {"wait": MS}; of a macro (`wait`
// null): nothing, or {}.
bool ReadBody(const Request& request, Milliseconds* wait, Response& error) {
    if (wait != nullptr) {
        *wait = DefaultReplyWait;
    }
    if (request.body.empty()) {
        return true;
    }
    const std::string* type = request.Header("content-type");
    if (type == nullptr || type->compare(0, 16, "application/json") != 0) {
        error = ErrorResponse(415, "the body must be JSON (Content-Type: application/json)");
        return false;
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        error = ErrorResponse(400, "the body must be a JSON object");
        return false;
    }
    for (const auto& [name, value] : body.items()) {
        if (wait == nullptr || name != "wait") {
            error = ErrorResponse(
                400, "unknown member \"" + name + "\" (" +
                         (wait == nullptr ? "a macro takes none" : "only \"wait\"") + ")");
            return false;
        }
        if (!value.is_number_unsigned() || value.get<unsigned long>() > MaxReplyWaitMs) {
            error = ErrorResponse(400, "\"wait\" takes milliseconds from 0 to " +
                                           std::to_string(MaxReplyWaitMs));
            return false;
        }
        *wait = Milliseconds(value.get<unsigned long>());
    }
    return true;
}

Route Api(const Request& request, Service& service, bool cookieOnly) {
    const std::string& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    Route route;
    if (path == "/api/keys") {
        route.response = get ? Response{200, "application/json", KeysJson(service), {}}
                             : MethodNotAllowed("GET");
        return route;
    }
    if (path == "/api/events") {
        if (request.method != "GET") {
            route.response = MethodNotAllowed("GET");
        } else {
            route.kind = Route::Stream;
        }
        return route;
    }
    // /api/MODE/NAME
    const std::string rest = path.substr(5);
    const std::size_t slash = rest.find('/');
    const std::string mode = rest.substr(0, slash);
    if (mode != "send" && mode != "learn" && mode != "macro") {
        route.response =
            ErrorResponse(404, "no " + mode +
                                   " in the API: /api/keys, /api/send/KEY, /api/learn/KEY, "
                                   "/api/macro/NAME, /api/events");
        return route;
    }
    if (slash == std::string::npos || slash + 1 == rest.size()) {
        route.response = ErrorResponse(404, "/api/" + mode + "/ needs " +
                                                (mode == "macro" ? "a macro" : "a key"));
        return route;
    }
    if (request.method != "POST") {
        route.response = MethodNotAllowed("POST");
        return route;
    }
    if (cookieOnly && !FromOwnOrigin(request)) {
        route.response = ErrorResponse(403, "a change from another origin than the page's");
        return route;
    }
    const std::string name = PercentDecoded(rest.substr(slash + 1));
    if (mode == "macro") {
        const macro::Macro* found = service.macros.Book().Find(name);
        if (found == nullptr) {
            route.response = ErrorResponse(404, "no macro is named \"" + name + "\"");
        } else if (!found->error.empty()) {
            // Its line is at fault: asking again will not help until the file is mended.
            route.response = MacroResponse(
                found->name, {false, "macro " + found->name + " is refused: " + found->error});
            route.response.status = 409;
        } else if (ReadBody(request, nullptr, route.response)) {
            route.kind = Route::Macro;
            route.macro = found->name;
        }
        return route;
    }
    const std::optional<int> key = service.remotes.Key(name);
    if (!key) {
        route.response = ErrorResponse(404, "no key \"" + name + "\"");
        return route;
    }
    if (!ReadBody(request, &route.replyWait, route.response)) {
        return route;
    }
    route.kind = Route::Press;
    route.key = *key;
    route.mode = mode;
    route.bytes = {serial::CommandByte(mode == "learn" ? LearnMode : SendCodeMode, *key)};
    return route;
}

} // namespace

Route Decide(const Request& request, Service& service, const std::string& address) {
    Route route;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const Asset* asset = FindAsset(request.path);
    // The manifest and the icons hold nothing of the unit's: a browser
    // fetches them without the cookie.
    if (asset != nullptr &&
        (request.path.rfind("/manifest", 0) == 0 || request.path.rfind("/icon", 0) == 0)) {
        route.response = get ? AssetResponse(*asset) : MethodNotAllowed("GET");
        return route;
    }
    const bool api = request.path.rfind("/api/", 0) == 0;
    if (asset == nullptr && !api && request.path != "/") {
        route.response = ErrorResponse(404, "nothing at " + request.path);
        return route;
    }
    const auto now = AttemptLimiter::Clock::now();
    if (service.attempts.Refused(address, now)) {
        route.response =
            ErrorResponse(429, "too many wrong tokens from this address; wait a minute");
        route.response.headers.emplace_back("Retry-After", std::to_string(AttemptWindow.count()));
        return route;
    }
    // Logging in: the token in the address, once, becomes the cookie.
    if (request.path == "/" && get) {
        const std::string token = QueryParameter(request.query, "token");
        if (!token.empty()) {
            if (!SameSecret(token, service.token)) {
                service.attempts.Failed(address, now);
                route.response = LoginNeeded();
                return route;
            }
            route.response = {303,
                              "",
                              {},
                              {{"Location", "/"},
                               {"Set-Cookie", std::string(CookieName) + '=' + service.token +
                                                  LoginCookieAttributes}}};
            return route;
        }
    }
    const Credentials credentials =
        RequestCredentials(request.Header("authorization"), request.Header("cookie"));
    if (!credentials.given) {
        route.response =
            api ? Unauthorized("needs the token: Authorization: Bearer TOKEN") : LoginNeeded();
        return route;
    }
    if (!SameSecret(credentials.token, service.token)) {
        service.attempts.Failed(address, now);
        route.response = api ? Unauthorized("wrong token") : LoginNeeded();
        return route;
    }
    if (api) {
        return Api(request, service, credentials.fromCookie);
    }
    if (!get) {
        route.response = MethodNotAllowed("GET");
        return route;
    }
    route.response = AssetResponse(asset != nullptr ? *asset : *FindAsset("/index.html"));
    return route;
}

Response PressResponse(const Route& press, const JobResult& result, const KeyCaptions& captions) {
    text::JsonObject body;
    body.Add("key", press.key)
        .Add("mode", press.mode)
        .Add("caption", captions[static_cast<std::size_t>(press.key)])
        .Add("sent", result.sent)
        .Add("reply", ReplyHex(result.reply));
    if (!result.sent) {
        body.Add("error", result.reason);
    }
    return {result.sent ? 200 : 503, "application/json", body.Text() + "\n", {}};
}

Response MacroResponse(const std::string& name, const MacroOutcome& outcome) {
    text::JsonObject body;
    body.Add("macro", name).Add("done", outcome.done);
    if (!outcome.done) {
        body.Add("error", outcome.reason);
    }
    // Cancelled: someone stopped it; anything else (the port lost, the unit
    // away, too many runs waiting) is the unit's side.
    const int status = outcome.done ? 200 : outcome.reason == CancelledReason ? 409 : 503;
    return {status, "application/json", body.Text() + "\n", {}};
}

} // namespace comcd::web
