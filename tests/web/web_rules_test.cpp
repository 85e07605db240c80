// The web front end's rules in process: HTTP read a request at a time within
// its limits, the token's comparisons and cookies, wrong tokens counted per
// address within a window, and a job told as the page's event.
#include "comcd/core/event_loop.h"
#include "comcd/core/limited_log.h"
#include "comcd/web/auth.h"
#include "comcd/web/events.h"
#include "comcd/web/http_request.h"
#include "comcd/web/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace comcd::web {
namespace {

std::vector<Request> ReadAll(RequestReader& reader) {
    std::vector<Request> requests;
    Request request;
    while (reader.Next(request)) {
        requests.push_back(request);
    }
    return requests;
}

TEST(RequestReader, PipelinedRequestsComeOneAtATimeWhateverTheirSplit) {
    const std::string bytes = "POST /api/send/5?x=1 HTTP/1.1\r\nHost: h\r\nContent-Type: "
                              "application/json\r\nContent-Length: 2\r\n\r\n{}"
                              "GET /api/keys HTTP/1.1\r\nHOST: h\r\nConnection: close\r\n\r\n";
    for (std::size_t split = 1; split < bytes.size(); split += 7) {
        RequestReader reader;
        reader.Add(bytes.substr(0, split));
        std::vector<Request> got = ReadAll(reader);
        reader.Add(bytes.substr(split));
        for (Request& r : ReadAll(reader)) {
            got.push_back(r);
        }
        ASSERT_EQ(got.size(), 2U) << "split at " << split;
        EXPECT_EQ(got[0].method, "POST");
        EXPECT_EQ(got[0].path, "/api/send/5");
        EXPECT_EQ(got[0].query, "x=1");
        EXPECT_EQ(got[0].body, "{}");
        EXPECT_TRUE(got[0].keepAlive);
        ASSERT_NE(got[1].Header("host"), nullptr) << "header names in lower case";
        EXPECT_EQ(*got[1].Header("host"), "h");
        EXPECT_FALSE(got[1].keepAlive);
        EXPECT_EQ(reader.FailedStatus(), 0);
    }
}

TEST(RequestReader, EmptyValuesAndNamesCutAnywhereKeepTheirHeaders) {
    const std::string bytes = "GET / HTTP/1.1\r\nX-Empty:\r\nX-Long-Name: v\r\nX-Also:   \r\n\r\n";
    const std::vector<std::pair<std::string, std::string>> wanted = {
        {"x-empty", ""}, {"x-long-name", "v"}, {"x-also", ""}};
    for (std::size_t split = 1; split < bytes.size(); ++split) {
        RequestReader reader;
        reader.Add(bytes.substr(0, split));
        Request request;
        ASSERT_FALSE(reader.Next(request));
        reader.Add(bytes.substr(split));
        ASSERT_TRUE(reader.Next(request)) << "split at " << split;
        EXPECT_EQ(request.headers, wanted) << "split at " << split;
    }
}

TEST(RequestReader, EachLimitHasItsStatus) {
    struct Case {
        std::string bytes;
        int status;
    };
    const std::vector<Case> cases = {
        {"GET /" + std::string(MaxHeaderBytes, 'a') + " HTTP/1.1\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\nX: " + std::string(MaxHeaderBytes, 'a') + "\r\n\r\n", 431},
        {[] {
             std::string many = "GET / HTTP/1.1\r\n";
             for (std::size_t i = 0; i <= MaxHeaderCount; ++i) {
                 many += "X" + std::to_string(i) + ": 1\r\n";
             }
             return many + "\r\n";
         }(),
         431},
        {"POST / HTTP/1.1\r\nContent-Length: " + std::to_string(MaxBodyBytes + 1) + "\r\n\r\n",
         413},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string("401\r\n") +
             std::string(0x401, 'a') + "\r\n0\r\n\r\n",
         413},
        {"NOT HTTP AT ALL\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        RequestReader reader;
        reader.Add(c.bytes);
        Request request;
        EXPECT_FALSE(reader.Next(request)) << c.bytes.substr(0, 40);
        EXPECT_EQ(reader.FailedStatus(), c.status) << c.bytes.substr(0, 40);
        EXPECT_FALSE(reader.FailedReason().empty());
        reader.Add("GET / HTTP/1.1\r\n\r\n");
        EXPECT_FALSE(reader.Next(request)) << "nothing more is read";
    }
}

TEST(RequestReader, ABodyJustWithinTheLimitIsTaken) {
    RequestReader reader;
    reader.Add("POST / HTTP/1.1\r\nContent-Length: " + std::to_string(MaxBodyBytes) + "\r\n\r\n" +
               std::string(MaxBodyBytes, 'b'));
    Request request;
    ASSERT_TRUE(reader.Next(request));
    EXPECT_EQ(request.body.size(), MaxBodyBytes);
}

TEST(Query, ParametersArePercentDecoded) {
    EXPECT_EQ(QueryParameter("a=1&token=x%2Dy%7e+z&b=2", "token"), "x-y~ z");
    EXPECT_EQ(QueryParameter("tokens=1&token", "token"), "");
    EXPECT_EQ(QueryParameter("token=%E9%9D%99", "token"), "\xE9\x9D\x99");
    EXPECT_EQ(QueryParameter("token=%zz%4", "token"), "%zz%4");
}

// A path's name: '+', '&' and '=' are themselves there, not a query's.
TEST(Query, PathSegmentsArePercentDecodedAsPaths) {
    EXPECT_EQ(PercentDecoded("%E7%9C%8B%E7%94%B5%E8%A7%86"), "看电视");
    EXPECT_EQ(PercentDecoded("vol+up"), "vol+up");
    EXPECT_EQ(PercentDecoded("a&b=c"), "a&b=c");
    EXPECT_EQ(PercentDecoded("%2B%2f%zz%4"), "+/%zz%4");
}

struct CredentialsCase {
    const char* name;
    const char* authorization; // null: no such header
    const char* cookie;
    bool given;
    const char* token;
    bool fromCookie;
};

void PrintTo(const CredentialsCase& c, std::ostream* os) {
    *os << c.name;
}

class CredentialsTest : public ::testing::TestWithParam<CredentialsCase> {};

TEST_P(CredentialsTest, OnlyABearerTokenTakesTheCookiesPlace) {
    const CredentialsCase& c = GetParam();
    const std::string authorization = c.authorization != nullptr ? c.authorization : "";
    const std::string cookie = c.cookie != nullptr ? c.cookie : "";
    const Credentials got =
        RequestCredentials(c.authorization != nullptr ? &authorization : nullptr,
                           c.cookie != nullptr ? &cookie : nullptr);
    EXPECT_EQ(got.given, c.given);
    EXPECT_EQ(got.token, c.token);
    EXPECT_EQ(got.fromCookie, c.fromCookie);
}

constexpr const char* Cookie = "theme=dark; comcd_token=def; other=1";

INSTANTIATE_TEST_SUITE_P(
    Web, CredentialsTest,
    ::testing::Values(
        CredentialsCase{"BearerOverTheCookie", "Bearer abc", Cookie, true, "abc", false},
        CredentialsCase{"BearerInAnyCase", "bearer abc", nullptr, true, "abc", false},
        CredentialsCase{"EmptyBearerIsAWrongToken", "Bearer ", Cookie, true, "", false},
        CredentialsCase{"CookieAlone", nullptr, Cookie, true, "def", true},
        CredentialsCase{"BasicLeavesTheCookie", "Basic dXNlcjpwdw==", Cookie, true, "def", true},
        CredentialsCase{"BearerWithoutItsBlank", "Bearerabc", Cookie, true, "def", true},
        CredentialsCase{"BasicAloneIsNoToken", "Basic abc", nullptr, false, "", false},
        CredentialsCase{"AnotherCookie", nullptr, "comcd_tokens=x", false, "", false}));

TEST(Credentials, SecretsCompareWhole) {
    const std::string longest(MaxSecretLength, 'k');
    EXPECT_TRUE(SameSecret("abcdef", "abcdef"));
    EXPECT_FALSE(SameSecret("abcdef", "abcdeg"));
    EXPECT_FALSE(SameSecret("abcdef", "abcde"));
    EXPECT_FALSE(SameSecret("abcde", "abcdef"));
    EXPECT_FALSE(SameSecret(std::string("abcdef\0", 7), "abcdef")) << "padding is no match";
    EXPECT_FALSE(SameSecret("", "a"));
    EXPECT_TRUE(SameSecret(longest, longest));
    EXPECT_FALSE(SameSecret(longest + "k", longest + "k")) << "longer than any token file";
}

std::vector<std::string> Unlogged;

AttemptLimiter Limiter() {
    return AttemptLimiter([](const std::string& line) { Unlogged.push_back(line); });
}

TEST(AttemptLimiter, AnAddressIsRefusedForTheRestOfItsWindowOthersAreNot) {
    AttemptLimiter limiter = Limiter();
    const auto start = AttemptLimiter::Clock::now();
    for (unsigned i = 0; i + 1 < MaxFailedAttempts; ++i) {
        limiter.Failed("192.0.2.1", start);
    }
    EXPECT_FALSE(limiter.Refused("192.0.2.1", start));
    limiter.Failed("192.0.2.1", start);
    EXPECT_TRUE(limiter.Refused("192.0.2.1", start + AttemptWindow / 2));
    EXPECT_FALSE(limiter.Refused("192.0.2.2", start));
    EXPECT_FALSE(limiter.Refused("192.0.2.1", start + AttemptWindow));
}

TEST(AttemptLimiter, ItRemembersABoundedNumberOfAddresses) {
    AttemptLimiter limiter = Limiter();
    const auto start = AttemptLimiter::Clock::now();
    for (unsigned i = 0; i < MaxFailedAttempts; ++i) {
        limiter.Failed("first", start);
    }
    for (std::size_t i = 0; i < MaxTrackedAddresses; ++i) {
        limiter.Failed("other " + std::to_string(i), start + std::chrono::seconds(1));
    }
    EXPECT_FALSE(limiter.Refused("first", start + std::chrono::seconds(2)))
        << "the oldest window made room";
}

// However many addresses guess, the log takes a burst and a count.
TEST(AttemptLimiter, ItsLinesAreBoundedWhateverTheNumberOfAddresses) {
    EventLoop loop;
    std::vector<std::string> lines;
    const std::size_t addresses = 5000;
    {
        LimitedLog log(loop, "lines of wrong tokens",
                       [&lines](const std::string& line) { lines.push_back(line); });
        AttemptLimiter limiter([&log](const std::string& line) { log.Log(line); });
        const auto start = AttemptLimiter::Clock::now();
        for (std::size_t i = 0; i < addresses; ++i) {
            for (unsigned n = 0; n < MaxFailedAttempts; ++n) {
                limiter.Failed("2001:db8::" + std::to_string(i), start);
            }
        }
        EXPECT_EQ(lines.size(), LogBurst);
        EXPECT_EQ(lines.front(), "web: a wrong token from 2001:db8::0");
    }
    ASSERT_EQ(lines.size(), LogBurst + 1);
    EXPECT_EQ(lines.back().rfind(std::to_string(2 * addresses - LogBurst) +
                                     " more lines of wrong tokens not logged one by one",
                                 0),
              0U)
        << lines.back();
}

TEST(PeerAddress, TheHostOfTheTransportsName) {
    EXPECT_EQ(PeerAddress("web client 3 (192.0.2.1:5000)"), "192.0.2.1");
    EXPECT_EQ(PeerAddress("web client 4 ([2001:db8::1]:443)"), "2001:db8::1");
    EXPECT_EQ(PeerAddress("web client 5"), "web client 5");
}

TEST(Events, AJobIsToldByItsKeysOutcomeAndAnswer) {
    KeyCaptions captions;
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        captions[static_cast<std::size_t>(k)] = std::to_string(k);
    }
    captions[5] = "频道\"-";
    const std::vector<std::uint8_t> bytes = {0x45, 0x21, 0x99};
    const JobResult sent{true, {0x0A, 0xFF}, {}};
    EXPECT_EQ(KeyEventJson({1, bytes, sent}, captions),
              "{\"keys\":[{\"key\":5,\"mode\":\"send\",\"caption\":\"频道\\\"-\"},"
              "{\"key\":33,\"mode\":\"learn\",\"caption\":\"33\"}],"
              "\"sent\":true,\"reply\":\"0A FF\",\"reason\":\"\"}");
    const JobResult refused{false, {}, "lost COM1"};
    EXPECT_EQ(KeyEventJson({1, {}, refused}, captions),
              "{\"keys\":[],\"sent\":false,\"reply\":\"\",\"reason\":\"lost COM1\"}");
    EXPECT_EQ(EventText("key", "{}"), "event: key\ndata: {}\n\n");
}

} // namespace
} // namespace comcd::web
