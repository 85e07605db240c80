// The bridge's rules without a broker: JSON text, names, addresses, and what
// an incoming message asks for.
#include "comcd/mqtt/client.h"
#include "comcd/mqtt/messages.h"
#include "comcd/mqtt/options.h"
#include "comcd/mqtt/topics.h"
#include "comcd/mqtt/unit_id.h"
#include "text/json.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

TEST(MqttJson, StringsAreEscapedAndAlwaysValid) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"quote \" backslash \\", R"("quote \" backslash \\")"},
        {"line\nend\ttab", R"("line\nend\ttab")"},
        {std::string("nul\0bell\x07 del\x7f", 14), R"("nul\u0000bell\u0007 del\u007f")"},
        {"频道-", "\"频道-\""},
        {"\xF0\x9F\x93\xBA", "\"\xF0\x9F\x93\xBA\""},                   // a 4-byte character
        {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},                 // not UTF-8
        {"cut \xE9\xA2", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},           // a character cut short
        {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""}, // '/' in two bytes
        {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::JsonString(c.text), c.json) << c.json;
    }
}

TEST(MqttJson, ObjectsKeepTheirOrderAndTypes) {
    text::JsonObject inner;
    inner.Add("ids", std::vector<std::string>{"a", "b\""});
    text::JsonObject outer;
    outer.Add("name", "x").Add("n", 5).Add("on", false).Add("bytes", std::vector<int>{1, 255});
    outer.Add("inner", inner).Add("empty", std::vector<int>{});
    EXPECT_EQ(
        outer.Text(),
        R"({"name":"x","n":5,"on":false,"bytes":[1,255],"inner":{"ids":["a","b\""]},"empty":[]})");
}

TEST(MqttNames, UnitIdsFollowThePort) {
    const struct {
        const char* device;
        const char* id;
    } cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/ttyS0", "ttyS0"},
        {"/dev/pts/3", "pts_3"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0",
         "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
         "pci-0000_00_14_0-usb-0_1_1_0-port0"},
        {"/tmp/unit link+#", "tmp_unit_link__"},
        {"/dev/", "dev_"},
        {"", "unit"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mqtt::UnitId(c.device), c.id) << c.device;
    }
}

TEST(MqttNames, DaemonsWithDifferentPrefixesNeverShareAnId) {
    const mqtt::BrokerIds usual = mqtt::MakeBrokerIds("comc/ttyUSB0", "ttyUSB0");
    EXPECT_EQ(usual.clientId, "comcd-ttyUSB0");
    EXPECT_EQ(usual.node, "comc_ttyUSB0");
    const struct {
        const char* prefix;
        const char* unitId;
    } daemons[] = {
        {"comc/ttyUSB0", "ttyUSB0"},
        // Two hosts, each with its ttyUSB0, told apart by their prefixes.
        {"home/kitchen/comc", "ttyUSB0"},
        {"home/bedroom/comc", "ttyUSB0"},
        {"home/ttyUSB0", "ttyUSB0"},
        // Another unit's default prefix given by hand: the same topics, so the same client id.
        {"comc/ttyUSB0", "ttyACM0"},
        {"comc/ttyACM0", "ttyACM0"},
        {"comc/ttyUSB0_x", "ttyUSB0_x"},
        {"comc/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0",
         "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0"},
        {"comc/usb-FTDI_FT232R_USB_UART_A1B3-if00-port0",
         "usb-FTDI_FT232R_USB_UART_A1B3-if00-port0"},
        // A unit id that reads like a hash does not pass for another prefix's.
        {"comc/0123456789abcdef", "0123456789abcdef"},
    };
    std::vector<mqtt::BrokerIds> ids;
    for (const auto& d : daemons) {
        ids.push_back(mqtt::MakeBrokerIds(d.prefix, d.unitId));
        EXPECT_LE(ids.back().clientId.size(), 23U) << d.prefix;
        EXPECT_EQ(mqtt::UnitId(ids.back().clientId), ids.back().clientId); // [A-Za-z0-9_-]
        EXPECT_EQ(mqtt::UnitId(ids.back().node), ids.back().node);
        EXPECT_EQ(mqtt::MakeBrokerIds(d.prefix, d.unitId).clientId, ids.back().clientId);
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        for (std::size_t j = i + 1; j < ids.size(); ++j) {
            SCOPED_TRACE(std::string(daemons[i].prefix) + " " + daemons[i].unitId + " and " +
                         daemons[j].prefix + " " + daemons[j].unitId);
            if (std::string(daemons[i].prefix) == daemons[j].prefix) {
                EXPECT_EQ(ids[i].clientId, ids[j].clientId);
            } else {
                EXPECT_NE(ids[i].clientId, ids[j].clientId);
                EXPECT_NE(ids[i].node, ids[j].node);
            }
        }
    }
}

TEST(MqttOptions, BrokerAddresses) {
    const struct {
        const char* text;
        const char* host; // null: refused
        int port;
    } cases[] = {
        {"broker", "broker", 1883},
        {"broker:1884", "broker", 1884},
        {"192.0.2.1:65535", "192.0.2.1", 65535},
        {"[::1]", "::1", 1883},
        {"[fe80::1]:8883", "fe80::1", 8883},
        {"::1", nullptr, 0},
        {"broker:", nullptr, 0},
        {"broker:0", nullptr, 0},
        {"broker:65536", nullptr, 0},
        {"broker:99999999999", nullptr, 0},
        {"broker:1x", nullptr, 0},
        {":1883", nullptr, 0},
        {"[]:1883", nullptr, 0},
        {"[::1]x", nullptr, 0},
        {"bro ker", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        std::string host;
        int port = mqtt::DefaultPort;
        const std::string error = mqtt::ParseBrokerAddress(c.text, &host, &port);
        if (c.host == nullptr) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(error, "") << c.text;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(MqttOptions, PrefixesAndDefaults) {
    mqtt::Options options;
    EXPECT_EQ(mqtt::SetOption(options, "--mqtt", "broker"), "");
    EXPECT_NE(mqtt::SetOption(options, "--mqtt", ""), "");
    EXPECT_NE(mqtt::SetOption(options, "--mqtt-user", ""), "");
    EXPECT_NE(mqtt::SetOption(options, "--mqtt-prefix", "home/+/comc"), "");
    EXPECT_NE(mqtt::SetOption(options, "--discovery-prefix", "ha/#"), "");
    EXPECT_NE(mqtt::SetOption(options, "--mqtt-prefix", "/"), "");
    EXPECT_EQ(mqtt::SetOption(options, "--mqtt-prefix", "home/comc/"), "");
    EXPECT_EQ(options.prefix, "home/comc");

    mqtt::Settings settings;
    mqtt::Options plain;
    plain.broker = "broker";
    EXPECT_EQ(mqtt::MakeSettings(plain, "/dev/ttyUSB0", &settings), "");
    EXPECT_EQ(settings.prefix, "comc/ttyUSB0");
    EXPECT_EQ(settings.discoveryPrefix, "homeassistant");
    EXPECT_EQ(settings.port, mqtt::DefaultPort);
    plain.caFile = "/etc/ssl/certs/ca-certificates.crt";
    EXPECT_EQ(mqtt::MakeSettings(plain, "/dev/ttyUSB0", &settings), "");
    EXPECT_EQ(settings.port, mqtt::DefaultTlsPort);
    plain.passwordFile = "/nonexistent/password";
    EXPECT_NE(mqtt::MakeSettings(plain, "/dev/ttyUSB0", &settings), ""); // no user
    plain.user = "comc";
    const std::string error = mqtt::MakeSettings(plain, "/dev/ttyUSB0", &settings);
    EXPECT_NE(error.find("/nonexistent/password"), std::string::npos) << error;
}

TEST(MqttOptions, APasswordFileGivesAPasswordOrIsRefusedByName) {
    char folderTemplate[] = "/tmp/comc-password-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const auto write = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const auto fifo = [](const std::string& path) {
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    };
    const auto directory = [](const std::string& path) {
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        return path;
    };
    const struct {
        std::string path;
        std::string password; // when taken
        std::string error;    // a part of the refusal, after the file's name
    } cases[] = {
        {write(folder + "/plain", "secret"), "secret", ""},
        {write(folder + "/lines", "secret\r\nsecond line\n"), "secret", ""},
        {write(folder + "/empty", ""), "", " holds no password"},
        {write(folder + "/blank-line", "\nsecret\n"), "", " holds no password"},
        {write(folder + "/nul", std::string("se\0cret", 7)), "", " holds a NUL byte"},
        {write(folder + "/huge", std::string(70000, 'x')), "", " holds more than MQTT allows"},
        {directory(folder + "/directory"), "", " is a directory, not a file"},
        // No writer: opening it to read would wait for one.
        {fifo(folder + "/fifo"), "", " is a FIFO, not a regular file"},
        {"/dev/null", "", " is a device, not a regular file"},
        {folder + "/missing", "", " cannot be read: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        mqtt::Options options;
        options.broker = "broker";
        options.user = "comc";
        options.passwordFile = c.path;
        mqtt::Settings settings;
        const std::string error = mqtt::MakeSettings(options, "/dev/ttyUSB0", &settings);
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(settings.password, c.password);
        } else {
            EXPECT_EQ(error.rfind("the MQTT password file " + c.path + c.error, 0), 0U) << error;
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(MqttTopics, WhatAMessageAsksFor) {
    comcd::KeyCaptions captions;
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        captions[static_cast<std::size_t>(k)] = std::to_string(k);
    }
    captions[5] = "频道-";
    captions[7] = "KEY_POWER";
    captions[9] = "12";         // a caption that is another key's number
    captions[10] = "Volume Up"; // a caption of two words, which no LIRC key name can be
    const comcd::Remotes remotes({}, captions);
    const mqtt::Topics topics("comc/ttyUSB0", "homeassistant");
    using Kind = mqtt::Incoming::Kind;
    const int send = comcd::SendCodeMode;
    const int learn = comcd::LearnMode;
    const struct {
        std::string topic;
        std::string payload;
        bool retained;
        Kind kind;
        int mode;
        int key;
    } cases[] = {
        {"comc/ttyUSB0/key/5/press", "PRESS", false, Kind::Press, send, 5},
        {"comc/ttyUSB0/key/0/press", "PRESS", false, Kind::Press, send, 0},
        {"comc/ttyUSB0/learn/33/press", "PRESS", false, Kind::Press, learn, 33},
        {"comc/ttyUSB0/send", "频道-", false, Kind::Press, send, 5},
        {"comc/ttyUSB0/send", " 12\n", false, Kind::Press, send, 12},
        {"comc/ttyUSB0/send", "KEY_POWER", false, Kind::Press, send, 7},
        {"comc/ttyUSB0/send", "key4", false, Kind::Press, send, 4},
        {"comc/ttyUSB0/send", "Volume Up", false, Kind::Press, send, 10},
        {"comc/ttyUSB0/learn", "KEY33", false, Kind::Press, learn, 33},
        {"comc/ttyUSB0/learn", "007", false, Kind::Press, learn, 7},
        {"homeassistant/status", "online", false, Kind::Announce, send, 0},
        {"homeassistant/status", "offline", false, Kind::Ignore, send, 0},
        // Refused: no such key, not a press, stale, too long, not text.
        {"comc/ttyUSB0/key/34/press", "PRESS", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/key/05/press", "PRESS", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/key/-1/press", "PRESS", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/key/频道-/press", "PRESS", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/key/5/press", "ON", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/key/5/press", "", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/key/5/press", "press", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/key/5/press", "{\"press\":true}", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/key/5/press", "PRESS", true, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", "5", true, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", "34", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", "KEY34", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", "KEY", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", "", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", "{\"key\":5}", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", "5.0", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", std::string("5\0", 2), false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", "\xFF\xFE\x05", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", "\x1b[2J5", false, Kind::Refuse, send, 0},
        {"comc/ttyUSB0/send", std::string(mqtt::MaxCommandBytes + 1, '5'), false, Kind::Refuse,
         send, 0},
        {"comc/ttyUSB0/other", "5", false, Kind::Refuse, send, 0},
    };
    for (const auto& c : cases) {
        const mqtt::Incoming incoming =
            mqtt::Classify(topics, c.topic, c.payload, c.retained, remotes, captions);
        const std::string where = c.topic + " <" + mqtt::Printable(c.payload) + ">";
        EXPECT_EQ(incoming.kind, c.kind) << where << ": " << incoming.why;
        if (c.kind == Kind::Press) {
            EXPECT_EQ(incoming.mode, c.mode) << where;
            EXPECT_EQ(incoming.key, c.key) << where;
        }
        if (c.kind == Kind::Refuse) {
            EXPECT_FALSE(incoming.why.empty()) << where;
        }
    }
    // Retained, whether at subscribing or live: a command is refused and
    // cleared from the broker; an empty one is such a clearing.
    const struct {
        std::string topic;
        std::string payload;
        Kind kind;
        bool clear;
    } retained[] = {
        {"comc/ttyUSB0/key/5/press", "PRESS", Kind::Refuse, true},
        {"comc/ttyUSB0/learn/0/press", "ON", Kind::Refuse, true},
        {"comc/ttyUSB0/send", "5", Kind::Refuse, true},
        {"comc/ttyUSB0/learn", "\xFF", Kind::Refuse, true},
        {"comc/ttyUSB0/key/5/press", "", Kind::Ignore, false},
        {"comc/ttyUSB0/send", "", Kind::Ignore, false},
        // Not a command topic of the unit: not its to clear.
        {"comc/ttyUSB0/key/34/press", "PRESS", Kind::Refuse, false},
        {"homeassistant/status", "online", Kind::Announce, false},
    };
    for (const auto& c : retained) {
        const mqtt::Incoming incoming =
            mqtt::Classify(topics, c.topic, c.payload, true, remotes, captions);
        EXPECT_EQ(incoming.kind, c.kind) << c.topic << " <" << c.payload << ">";
        EXPECT_EQ(incoming.clearRetained, c.clear) << c.topic << " <" << c.payload << ">";
    }
}

TEST(MqttTopics, WhatAMessageToTheMacrosAsksFor) {
    const comcd::Remotes remotes({}, comcd::KeyCaptions{});
    const mqtt::Topics topics("comc/ttyUSB0", "homeassistant");
    const std::string tv = "comc/ttyUSB0/macro/" + mqtt::MacroId("看电视") + "/press";
    EXPECT_EQ(tv, "comc/ttyUSB0/macro/e79c8be794b5e8a786/press");
    EXPECT_EQ(topics.MacroPress("看电视"), tv);
    using Kind = mqtt::Incoming::Kind;
    const struct {
        std::string topic;
        std::string payload;
        bool retained;
        Kind kind;
        std::string name;
    } cases[] = {
        {tv, "PRESS", false, Kind::Macro, "看电视"},
        {"comc/ttyUSB0/macro", " 看电视\n", false, Kind::Macro, "看电视"},
        {"comc/ttyUSB0/macro", "no such one", false, Kind::Macro, "no such one"},
        // Refused: not a press, stale, no name, not a name's id, not text.
        {tv, "", false, Kind::Refuse, ""},
        {tv, "PRESS", true, Kind::Refuse, ""},
        {"comc/ttyUSB0/macro", "看电视", true, Kind::Refuse, ""},
        {"comc/ttyUSB0/macro", " ", false, Kind::Refuse, ""},
        {"comc/ttyUSB0/macro", "\x1b[2J", false, Kind::Refuse, ""},
        {"comc/ttyUSB0/macro/e79c8/press", "PRESS", false, Kind::Refuse, ""},
        {"comc/ttyUSB0/macro/E79C8BE794B5E8A786/press", "PRESS", false, Kind::Refuse, ""},
        {"comc/ttyUSB0/macro/ff/press", "PRESS", false, Kind::Refuse, ""},
        {"comc/ttyUSB0/macro/0a/press", "PRESS", false, Kind::Refuse, ""},
        {"comc/ttyUSB0/macro/74/stop", "PRESS", false, Kind::Refuse, ""},
    };
    for (const auto& c : cases) {
        const mqtt::Incoming incoming =
            mqtt::Classify(topics, c.topic, c.payload, c.retained, remotes, comcd::KeyCaptions{});
        const std::string where = c.topic + " <" + mqtt::Printable(c.payload) + ">";
        EXPECT_EQ(incoming.kind, c.kind) << where << ": " << incoming.why;
        EXPECT_EQ(incoming.name, c.name) << where;
    }
}

TEST(MqttTopics, LogLinesShowNoControlCharacters) {
    EXPECT_EQ(mqtt::Printable("a\x1b[31mb\xFF频"), "a\\x1B[31mb\\xFF频");
    // C1 controls as UTF-8 (U+009B is CSI), an overlong '/', a surrogate.
    EXPECT_EQ(mqtt::Printable("a\xC2\x9B"
                              "31m\xE0\x80\xAF\xED\xA0\x80\xC2\xA0"),
              "a\\xC2\\x9B31m\\xE0\\x80\\xAF\\xED\\xA0\\x80\xC2\xA0");
    EXPECT_EQ(mqtt::Printable(std::string(300, 'x'), 10), "xxxxxxxxxx...");
}

TEST(MqttMessages, DiscoveryHasOneConfigPerKeyModeAndTheSensor) {
    mqtt::Settings settings;
    settings.unitId = "ttyUSB0";
    settings.prefix = "comc/ttyUSB0";
    settings.discoveryPrefix = "homeassistant";
    settings.ids = mqtt::MakeBrokerIds(settings.prefix, settings.unitId);
    const mqtt::Topics topics(settings.prefix, settings.discoveryPrefix);
    mqtt::Unit unit{"comc ttyUSB0", "/dev/ttyUSB0", "1.0.0", {}, {}, {"看电视", "off"}};
    const auto messages = mqtt::DiscoveryMessages(settings, topics, unit);
    const auto forget = mqtt::ForgetMessages(settings, topics, unit);
    std::set<std::string> configs;
    for (const auto& message : messages) {
        EXPECT_TRUE(message.retain);
        configs.insert(message.topic);
    }
    EXPECT_EQ(configs.size(), messages.size());
    EXPECT_EQ(configs.count("homeassistant/button/comc_ttyUSB0/key5/config"), 1U);
    EXPECT_EQ(configs.count("homeassistant/button/comc_ttyUSB0/learn33/config"), 1U);
    EXPECT_EQ(configs.count("homeassistant/sensor/comc_ttyUSB0/reply/config"), 1U);
    EXPECT_EQ(configs.count("homeassistant/button/comc_ttyUSB0/macro_6f6666/config"), 1U);
    EXPECT_EQ(configs.size(), 2U * keypad::KEY_COUNT + 1 + 2);
    // Forgetting empties every config and every retained state topic.
    std::set<std::string> emptied;
    for (const auto& message : forget) {
        EXPECT_TRUE(message.retain && message.payload.empty()) << message.topic;
        emptied.insert(message.topic);
    }
    for (const auto& topic : configs) {
        EXPECT_EQ(emptied.count(topic), 1U) << topic;
    }
    for (const auto& topic : {topics.availability, topics.port, topics.reply}) {
        EXPECT_EQ(emptied.count(topic), 1U) << topic;
    }
}

TEST(MqttMessages, MacroResults) {
    EXPECT_EQ(mqtt::MacroResultJson("看电视", true, ""), R"({"macro":"看电视","done":true})");
    EXPECT_EQ(mqtt::MacroResultJson("tv", false, "cancelled"),
              R"({"macro":"tv","done":false,"error":"cancelled"})");
}

// Two units on one broker: two devices of two names, and no entity's name
// repeats its device's.
TEST(MqttMessages, EachUnitIsADeviceOfItsOwnName) {
    const auto discovery = [](const std::string& device, const std::string& name,
                              const comcd::KeyCaptions& captions) {
        mqtt::Settings settings;
        settings.unitId = mqtt::UnitId(device);
        settings.prefix = "comc/" + settings.unitId;
        settings.discoveryPrefix = "homeassistant";
        settings.ids = mqtt::MakeBrokerIds(settings.prefix, settings.unitId);
        const mqtt::Topics topics(settings.prefix, settings.discoveryPrefix);
        std::map<std::string, std::string> configs;
        for (const auto& m :
             mqtt::DiscoveryMessages(settings, topics, {name, device, "1.0.0", captions, {}, {}})) {
            configs[m.topic] = m.payload;
        }
        return configs;
    };
    comcd::KeyCaptions captions;
    captions[0] = "comc power";
    captions[1] = "Comc  volume up";
    captions[2] = "comc";
    captions[3] = "comcast";
    captions[4] = "living room lamp";
    const auto one = discovery("/dev/ttyUSB0", "comc", captions);
    const auto two = discovery("/dev/ttyUSB1", "living room", captions);
    const std::string key = "homeassistant/button/comc_ttyUSB0/key";
    const std::vector<std::pair<std::string, std::string>> names = {
        {key + "0/config", R"("name":"power")"},
        {key + "1/config", R"("name":"volume up")"},
        {key + "2/config", R"("name":"comc")"},
        {key + "3/config", R"("name":"comcast")"},
        {"homeassistant/button/comc_ttyUSB0/learn0/config", R"("name":"Learn power")"},
    };
    for (const auto& [topic, name] : names) {
        EXPECT_NE(one.at(topic).find(name), std::string::npos) << one.at(topic);
    }
    EXPECT_NE(
        one.at(key + "0/config").find(R"("device":{"identifiers":["comc_ttyUSB0"],"name":"comc")"),
        std::string::npos);
    const std::string lamp = two.at("homeassistant/button/comc_ttyUSB1/key4/config");
    EXPECT_NE(lamp.find(R"("name":"lamp")"), std::string::npos) << lamp;
    EXPECT_NE(lamp.find(R"("device":{"identifiers":["comc_ttyUSB1"],"name":"living room")"),
              std::string::npos)
        << lamp;
}

TEST(MqttMessages, Results) {
    mqtt::Result sent{comcd::SendCodeMode, 5, 0x45, true, {0x45, 0x46}, ""};
    EXPECT_EQ(
        mqtt::ResultJson(sent, "频道-"),
        R"({"mode":"send","key":5,"caption":"频道-","command":69,"sent":true,"reply":[69,70]})");
    mqtt::Result failed{comcd::LearnMode, 2, 0x02, false, {}, "lost COM1 (/dev/ttyUSB0)"};
    EXPECT_EQ(
        mqtt::ResultJson(failed, "2"),
        R"j({"mode":"learn","key":2,"caption":"2","command":2,"sent":false,"error":"lost COM1 (/dev/ttyUSB0)"})j");
    EXPECT_EQ(mqtt::PortJson("/dev/ttyUSB0", true, ""),
              R"({"state":"open","device":"/dev/ttyUSB0"})");
    EXPECT_EQ(mqtt::PortJson("/dev/ttyUSB0", false, "gone"),
              R"({"state":"lost","device":"/dev/ttyUSB0","reason":"gone"})");
    EXPECT_EQ(mqtt::PortClosedJson("/dev/ttyUSB0"),
              R"({"state":"closed","device":"/dev/ttyUSB0"})");
}

} // namespace
