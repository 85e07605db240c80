// comc-send's command line, key names and output lines.
#include "send/keys.h"
#include "send/options.h"
#include "send/output.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

TEST(SendOptionsTest, UnderstoodCommandLines) {
    struct Case {
        Args args;
        std::string port;
        bool learn;
        unsigned waitMs;
        std::string captionFile;
        Args keys;
        bool list;
    };
    const Case cases[] = {
        {{"5"}, "COM1", false, 1000, "", {"5"}, false},
        {{"--port", "COM3", "--learn", "--wait", "250", "5", "频道+"},
         "COM3",
         true,
         250,
         "",
         {"5", "频道+"},
         false},
        {{"--port=/dev/ttyUSB0", "--wait=0", "--caption-file=a.ini", "0"},
         "/dev/ttyUSB0",
         false,
         0,
         "a.ini",
         {"0"},
         false},
        // Options may follow keys; after "--" everything is a key, and a lone "-" is one.
        {{"1", "--wait", "600000", "--", "--learn", "-"},
         "COM1",
         false,
         600000,
         "",
         {"1", "--learn", "-"},
         false},
        {{"--list", "--caption-file", "b.ini"}, "COM1", false, 1000, "b.ini", {}, true},
    };
    for (const Case& c : cases) {
        const send::ParseResult parsed = send::ParseOptions(c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.port, c.port);
        EXPECT_EQ(parsed.options.learn, c.learn);
        EXPECT_EQ(parsed.options.waitMs, c.waitMs);
        EXPECT_EQ(parsed.options.captionFile.value_or(""), c.captionFile);
        EXPECT_EQ(send::KeyNames(parsed.options.items), c.keys);
        EXPECT_EQ(parsed.options.list, c.list);
    }
}

TEST(SendOptionsTest, HelpAndVersionNeedNoKey) {
    EXPECT_TRUE(send::ParseOptions({"--help"}).options.help);
    EXPECT_TRUE(send::ParseOptions({"-h"}).options.help);
    EXPECT_TRUE(send::ParseOptions({"--version"}).options.version);
    EXPECT_EQ(send::ParseOptions({"--version"}).error, "");
}

TEST(SendOptionsTest, RefusedCommandLines) {
    const std::pair<Args, std::string> cases[] = {
        {{}, "no key given"},
        {{"--port", "COM2"}, "no key given"},
        {{"--list", "5"}, "--list takes no keys"},
        {{"--bogus", "5"}, "unknown option --bogus"},
        {{"-1"}, "unknown option -1"},
        {{"5", "--port"}, "--port needs a value"},
        {{"--port=", "5"}, "--port needs a port"},
        {{"--caption-file=", "5"}, "--caption-file needs a file"},
        {{"--learn=yes", "5"}, "--learn takes no value"},
        {{"--wait", "-5", "5"}, "--wait takes milliseconds from 0 to 600000, not \"-5\""},
        {{"--wait", "600001", "5"}, "--wait takes milliseconds from 0 to 600000, not \"600001\""},
        {{"--wait", "1s", "5"}, "--wait takes milliseconds from 0 to 600000, not \"1s\""},
        {{"--wait", "", "5"}, "--wait takes milliseconds from 0 to 600000, not \"\""},
    };
    for (const auto& [args, error] : cases) {
        EXPECT_EQ(send::ParseOptions(args).error, error);
    }
}

send::KeyCaptions Captions() {
    send::KeyCaptions captions;
    for (std::size_t k = 0; k < captions.size(); ++k) {
        captions[k] = std::to_string(k);
    }
    captions[4] = "频道+";
    captions[5] = "频道-";
    captions[6] = "频道+"; // a caption twice: the first key has it
    captions[7] = "";
    captions[8] = "100"; // digits beyond the key numbers, as a caption
    captions[9] = "12";  // a number as another key's caption: the number wins
    return captions;
}

TEST(SendKeysTest, NumbersAndCaptions) {
    const std::pair<Args, std::vector<int>> cases[] = {
        {{"0", "33", "5"}, {0, 33, 5}},
        {{"频道-", "频道+", "05", "000"}, {5, 4, 5, 0}},
        {{"100", "12"}, {8, 12}},
    };
    for (const auto& [names, keys] : cases) {
        const send::KeyLookup lookup = send::LookUpKeys(names, Captions());
        EXPECT_EQ(lookup.error, "");
        EXPECT_EQ(lookup.keys, keys);
    }
}

// The example caption file's case: Chinese captions, Linux names beside them.
TEST(SendKeysTest, LinuxNamesBesideTheCaptions) {
    keypad::LinuxKeyNames linux;
    linux[0] = "KEY_POWER";
    linux[4] = "KEY_CHANNELUP";
    linux[6] = "KEY_CHANNELUP"; // the first key of a name has it
    linux[9] = "KEY_12";
    const std::pair<Args, std::vector<int>> cases[] = {
        {{"KEY_POWER", "key_channelup", "频道+"}, {0, 4, 4}},
        {{"12", "KEY_12", "0"}, {12, 9, 0}},
    };
    for (const auto& [names, keys] : cases) {
        const send::KeyLookup lookup = send::LookUpKeys(names, Captions(), linux);
        EXPECT_EQ(lookup.error, "");
        EXPECT_EQ(lookup.keys, keys);
    }
    EXPECT_EQ(send::LookUpKeys({"KEY_MUTE"}, Captions(), linux).error,
              "no key is named \"KEY_MUTE\"");
    const std::string listed = send::KeysText(Captions(), linux);
    EXPECT_NE(listed.find("  0   0  KEY_POWER\n  1   1\n"), std::string::npos) << listed;
}

TEST(SendKeysTest, UnknownNamesAndNumbersOutOfRange) {
    const std::pair<Args, std::string> cases[] = {
        {{"5", "34"}, "key 34 is out of range (0 to 33)"},
        {{"99999999999999999999"}, "key 99999999999999999999 is out of range (0 to 33)"},
        {{"频道"}, "no key is named \"频道\""},
        {{" 频道-"}, "no key is named \" 频道-\""},
        {{""}, "no key is named \"\""}, // not even key 7's empty caption
    };
    for (const auto& [names, error] : cases) {
        const send::KeyLookup lookup = send::LookUpKeys(names, Captions());
        EXPECT_EQ(lookup.error, error);
        EXPECT_TRUE(lookup.keys.empty());
    }
}

TEST(SendOutputTest, OneLinePerKey) {
    const auto exchange = [](bool sent, std::vector<std::uint8_t> reply) {
        return send::Exchange{0x45, sent, std::move(reply)};
    };
    EXPECT_EQ(send::KeyLine(5, "频道-", exchange(true, {0x45}), true), "5 频道- sent 45 got 45\n");
    EXPECT_EQ(send::KeyLine(5, "频道-", exchange(true, {0x0A, 0xFF, 0x00}), true),
              "5 频道- sent 45 got 0A FF 00\n");
    EXPECT_EQ(send::KeyLine(5, "5", exchange(true, {}), true), "5 sent 45 got nothing\n");
    EXPECT_EQ(send::KeyLine(5, "", exchange(true, {}), false), "5 sent 45\n");
    EXPECT_EQ(send::KeyLine(5, "频道-", exchange(false, {}), true), "5 频道- not sent\n");
}

} // namespace
