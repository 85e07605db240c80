// The web front end's rules in process: HTTP read a request at a time within
// its limits, the token's comparisons and cookies, wrong tokens counted per
// address within a window, and a job told as the page's event.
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

TEST(Credentials, BearerFirstThenTheCookie) {
    const std::string bearer = "Bearer abc";
    const std::string basic = "Basic abc";
    const std::string cookie = "theme=dark; comcd_token=def; other=1";
    Credentials c = RequestCredentials(&bearer, &cookie);
    EXPECT_EQ(c.token, "abc");
    EXPECT_FALSE(c.fromCookie);
    c = RequestCredentials(nullptr, &cookie);
    EXPECT_EQ(c.token, "def");
    EXPECT_TRUE(c.fromCookie);
    c = RequestCredentials(&basic, &cookie);
    EXPECT_TRUE(c.given) << "an Authorization header is an attempt, of the wrong kind";
    EXPECT_TRUE(c.token.empty());
    const std::string none = "comcd_tokens=x";
    EXPECT_FALSE(RequestCredentials(nullptr, &none).given);
}

TEST(Credentials, SecretsCompareWhole) {
    EXPECT_TRUE(SameSecret("abcdef", "abcdef"));
    EXPECT_FALSE(SameSecret("abcdef", "abcdeg"));
    EXPECT_FALSE(SameSecret("abcdef", "abcde"));
    EXPECT_FALSE(SameSecret("", "a"));
}

TEST(AttemptLimiter, AnAddressIsRefusedForTheRestOfItsWindowOthersAreNot) {
    AttemptLimiter limiter;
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
    AttemptLimiter limiter;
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
