// lircd's protocol as comcd speaks it: lines in, actions and packets out,
// with no socket and no unit.
#include "comcd/core/options.h"
#include "comcd/core/remotes.h"
#include "comcd/core/unit_name.h"
#include "comcd/lirc/commands.h"
#include "comcd/lirc/protocol.h"
#include "keypad/byte_source.h"
#include "macro/section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace comcd::lirc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

KeyCaptions Captions() {
    KeyCaptions captions;
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        captions[static_cast<std::size_t>(k)] = std::to_string(k);
    }
    captions[0] = "KEY_POWER";
    captions[4] = "频道+";
    captions[5] = "频道-";
    captions[9] = "频道+"; // the first key with a caption answers to it
    captions[7] = "two words";
    captions[8] = "12";    // a number names the key of that number
    captions[10] = "KEY3"; // and so does KEY<n>
    captions[11] = "";
    return captions;
}

const Remotes& TheRemotes() {
    static const Remotes remotes({"comc", "comc-learn"}, Captions());
    return remotes;
}

TEST(LircParse, SplitsWordsAndEchoesPrintableText) {
    struct Case {
        std::string line;
        std::string echo;
        std::string verb;
        Lines args;
    };
    const std::vector<Case> cases = {
        {"SEND_ONCE comc KEY_POWER",
         "SEND_ONCE comc KEY_POWER",
         "SEND_ONCE",
         {"comc", "KEY_POWER"}},
        {"send_once\tcomc  5 \r", "send_once comc  5 ", "SEND_ONCE", {"comc", "5"}},
        {"LIST", "LIST", "LIST", {}},
        {"   ", "   ", "", {}},
        {"", "", "", {}},
        {std::string("LI\0ST x", 7), "LI?ST x", std::string("LI\0ST", 5), {"x"}},
        {"VERSION \x1b[2J", "VERSION ?[2J", "VERSION", {"\x1b[2J"}},
        {"LIST comc 频道-", "LIST comc 频道-", "LIST", {"comc", "频道-"}},
        {"LIST \xff\xfe", "LIST ??", "LIST", {"\xff\xfe"}},
        // C1 controls as UTF-8 (U+009B is CSI): one '?' a character.
        {"SEND_ONCE comc A\xC2\x9B"
         "31mX\xC2\x80\xC2\x9F",
         "SEND_ONCE comc A?31mX??",
         "SEND_ONCE",
         {"comc", "A\xC2\x9B"
                  "31mX\xC2\x80\xC2\x9F"}},
        {"LIST \xC2\xA0\xC3\xA9", "LIST \xC2\xA0\xC3\xA9", "LIST", {"\xC2\xA0\xC3\xA9"}},
        // Not UTF-8 at all: an overlong '/', a surrogate, above U+10FFFF.
        {"LIST \xE0\x80\xAF", "LIST ???", "LIST", {"\xE0\x80\xAF"}},
        {"LIST \xED\xA0\x80", "LIST ???", "LIST", {"\xED\xA0\x80"}},
        {"LIST \xF4\x90\x80\x80", "LIST ????", "LIST", {"\xF4\x90\x80\x80"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Request r = ParseLine(c.line);
        EXPECT_EQ(r.echo, c.echo);
        EXPECT_EQ(r.verb, c.verb);
        EXPECT_EQ(r.args, c.args);
    }
}

TEST(LircPacket, FramesAReply) {
    struct Case {
        bool success;
        Lines data;
        bool withData;
        std::string packet;
    };
    const std::vector<Case> cases = {
        {true, {}, false, "BEGIN\nCMD\nSUCCESS\nEND\n"},
        {true, {}, true, "BEGIN\nCMD\nSUCCESS\nDATA\n0\nEND\n"},
        {false, {"why"}, false, "BEGIN\nCMD\nERROR\nDATA\n1\nwhy\nEND\n"},
        {true, {"a", "b"}, true, "BEGIN\nCMD\nSUCCESS\nDATA\n2\na\nb\nEND\n"},
        {false,
         {"key \"A\x1b]0;owned\x07\rB\xff\"", "频道-\t\n"},
         false,
         "BEGIN\nCMD\nERROR\nDATA\n2\nkey \"A?]0;owned??B?\"\n频道- ?\nEND\n"},
        {false,
         {"unknown key: A\xC2\x9B"
          "31mX\xED\xA0\x80"},
         false,
         "BEGIN\nCMD\nERROR\nDATA\n1\nunknown key: A?31mX???\nEND\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Packet("CMD", c.success, c.data, c.withData), c.packet);
    }
}

TEST(LircLines, CutsCompleteLinesAndBoundsThem) {
    struct Case {
        const char* name;
        std::vector<std::string> feeds;
        Lines lines;
        bool overlong;
    };
    const std::string longest(MaxLineBytes, 'x');
    const std::vector<Case> cases = {
        {"one", {"LIST\n"}, {"LIST"}, false},
        {"in pieces", {"LI", "ST\nVERS", "ION\n"}, {"LIST", "VERSION"}, false},
        {"half a line waits", {"LIST\nVERS"}, {"LIST"}, false},
        {"empty lines", {"\n\n"}, {"", ""}, false},
        {"the longest line", {longest + "\n"}, {longest}, false},
        {"one byte more", {longest + "x\n"}, {}, true},
        {"the longest line, its newline yet to come", {longest}, {}, false},
        {"the longest line with a CR",
         {longest.substr(1) + "\r\n"},
         {longest.substr(1) + "\r"},
         false},
        {"the longest line with CR LF", {longest + "\r\n"}, {longest + "\r"}, false},
        {"the longest line, its LF yet to come", {longest + "\r"}, {}, false},
        {"the longest line, CR and LF apart", {longest + "\r", "\n"}, {longest + "\r"}, false},
        {"one byte more with CR LF", {longest + "x\r\n"}, {}, true},
        {"the longest line and two CRs", {longest + "\r\r\n"}, {}, true},
        {"no newline in time", {std::string(MaxLineBytes + 1, 'y')}, {}, true},
        {"a line, then too much", {"LIST\n" + std::string(MaxLineBytes + 1, 'z')}, {"LIST"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineSplitter splitter;
        Lines got;
        std::string line;
        for (const std::string& feed : c.feeds) {
            splitter.Add(feed);
            while (splitter.Next(line)) {
                got.push_back(line);
            }
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(splitter.Overlong(), c.overlong);
    }
}

TEST(LircCommands, AnswerOrSendAsLircdDoes) {
    struct Case {
        std::string line;
        Action::Kind kind;
        bool success;
        Lines data;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"VERSION", Action::Reply, true, {"9.9"}, {}},
        {"version", Action::Reply, true, {"9.9"}, {}},
        {"VERSION x", Action::Reply, false, {"VERSION takes no arguments"}, {}},
        {"LIST", Action::Reply, true, {"comc", "comc-learn"}, {}},
        {"LIST COMC 0",
         Action::Reply,
         true,
         {"0000000000000040 KEY_POWER", "0000000000000040 KEY0", "0000000000000040 0"},
         {}},
        {"LIST comc-learn 频道-",
         Action::Reply,
         true,
         {"0000000000000005 频道-", "0000000000000005 KEY5", "0000000000000005 5"},
         {}},
        {"LIST comc 9", Action::Reply, true, {"0000000000000049 KEY9", "0000000000000049 9"}, {}},
        {"LIST comc 7", Action::Reply, true, {"0000000000000047 KEY7", "0000000000000047 7"}, {}},
        {"LIST tv", Action::Reply, false, {"unknown remote: \"tv\""}, {}},
        {"LIST comc 0 1", Action::Reply, false, {"LIST takes at most a remote and a key"}, {}},
        {"SEND_ONCE comc KEY_POWER", Action::Send, false, {}, {0x40}},
        {"SEND_ONCE comc 5 频道+ key33 KEY5", Action::Send, false, {}, {0x45, 0x44, 0x61, 0x45}},
        {"SEND_ONCE comc-learn 033 12 KEY3", Action::Send, false, {}, {0x21, 0x0C, 0x03}},
        {"SEND_ONCE comc 5 3", Action::Send, false, {}, {0x45, 0x45, 0x45, 0x45}},
        {"SEND_ONCE comc 5 6 2", Action::Send, false, {}, {0x45, 0x45, 0x45, 0x46, 0x46, 0x46}},
        {"SEND_ONCE comc 5 601", Action::Reply, false, {"at most 600 repeats"}, {}},
        {"SEND_ONCE comc 34", Action::Reply, false, {"unknown key: \"34\" in remote \"comc\""}, {}},
        {"SEND_ONCE comc two words",
         Action::Reply,
         false,
         {"unknown key: \"two\" in remote \"comc\""},
         {}},
        {"SEND_ONCE comc",
         Action::Reply,
         false,
         {"SEND_ONCE takes a remote and at least one key"},
         {}},
        {"SEND_ONCE tv 1", Action::Reply, false, {"unknown remote: \"tv\""}, {}},
        {"SEND_START comc KEY_POWER", Action::StartRepeat, false, {}, {0x40}},
        {"SEND_START comc 1 2",
         Action::Reply,
         false,
         {"SEND_START takes a remote and one key"},
         {}},
        {"SEND_STOP comc-learn 1", Action::StopRepeat, false, {}, {0x01}},
        {"SEND_STOP", Action::StopRepeat, false, {}, {}},
        {"SIMULATE 0 0 KEY_POWER comc",
         Action::Reply,
         false,
         {"SIMULATE is not supported: the unit has one transmitter and no receiver"},
         {}},
        {"SET_TRANSMITTERS 1",
         Action::Reply,
         false,
         {"SET_TRANSMITTERS is not supported: the unit has one transmitter and no receiver"},
         {}},
        {"HELLO there", Action::Reply, false, {"unknown command: \"HELLO\""}, {}},
        {"", Action::Ignore, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Action a = Interpret(ParseLine(c.line), TheRemotes(), macro::Book(), "9.9");
        EXPECT_EQ(a.kind, c.kind);
        if (c.kind == Action::Reply) {
            EXPECT_EQ(a.success, c.success);
            EXPECT_EQ(a.data, c.data);
        }
        EXPECT_EQ(a.bytes, c.bytes);
    }
}

// The macros' remote: its keys are the caption file's macros.
TEST(LircCommands, TheMacrosRemote) {
    keypad::MemorySource file("[MACRO]\ntv=1, wait 10, KEY_POWER\nloop=loop\n");
    const macro::Book macros("comc.ini", macro::ReadSection(file), {Captions(), {}});
    struct Case {
        std::string line;
        Action::Kind kind;
        bool success;
        Lines data; // Reply: the data; RunMacro, StopMacro: `what`
    };
    const Case cases[] = {
        {"LIST", Action::Reply, true, {"comc", "comc-learn", "comc-macros"}},
        {"LIST comc-macros", Action::Reply, true, {"0000000000000001 tv", "0000000000000002 loop"}},
        {"LIST COMC-MACROS TV", Action::Reply, true, {"0000000000000001 tv"}},
        {"LIST comc-macros film",
         Action::Reply,
         false,
         {"unknown macro: \"film\" in remote \"comc-macros\""}},
        {"SEND_ONCE comc-macros TV", Action::RunMacro, false, {"tv"}},
        {"SEND_ONCE comc-macros loop",
         Action::Reply,
         false,
         {"macro loop is refused: comc.ini:3: loop: a cycle: loop -> loop"}},
        {"SEND_ONCE comc-macros film",
         Action::Reply,
         false,
         {"unknown macro: \"film\" in remote \"comc-macros\""}},
        {"SEND_ONCE comc-macros tv tv",
         Action::Reply,
         false,
         {"SEND_ONCE takes the remote comc-macros and one macro"}},
        {"SEND_ONCE comc-macros",
         Action::Reply,
         false,
         {"SEND_ONCE takes the remote comc-macros and one macro"}},
        {"SEND_START comc-macros tv", Action::Reply, false, {"a macro is run with SEND_ONCE"}},
        {"SEND_STOP comc-macros tv", Action::StopMacro, false, {"tv"}},
        {"SEND_STOP comc-macros", Action::StopMacro, false, {""}},
        // The keys' remotes are as they were.
        {"SEND_ONCE comc tv", Action::Reply, false, {"unknown key: \"tv\" in remote \"comc\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Action a = Interpret(ParseLine(c.line), TheRemotes(), macros, "9.9");
        EXPECT_EQ(a.kind, c.kind);
        if (c.kind == Action::Reply) {
            EXPECT_EQ(a.success, c.success);
            EXPECT_EQ(a.data, c.data);
        } else {
            EXPECT_EQ(Lines{a.what}, c.data);
        }
        EXPECT_TRUE(a.bytes.empty());
    }
}

TEST(LircRemotes, ListShowsEveryNameOfEveryKey) {
    const Lines lines = TheRemotes().KeyLines(SendCodeMode);
    // Caption (where it names the key), KEY<n> and the number.
    EXPECT_EQ(lines.size(), 34U * 2 + 3);
    EXPECT_EQ(lines.front(), "0000000000000040 KEY_POWER");
    EXPECT_EQ(lines.back(), "0000000000000061 33");
    for (const std::string& line : lines) {
        const std::string name = line.substr(17);
        EXPECT_EQ(TheRemotes().Key(name), std::stoi(line.substr(0, 16), nullptr, 16) - 0x40)
            << line;
    }
}

// Linux key names from the caption file, beside captions that are not words
// of a command line: the example caption file's case.
TEST(LircRemotes, KeysAnswerToTheirLinuxNames) {
    KeyCaptions captions = Captions();
    captions[1] = "音量+";
    captions[3] = "静音";
    keypad::LinuxKeyNames linux;
    linux[1] = "KEY_VOLUMEUP";
    linux[3] = "KEY_MUTE";
    linux[6] = "KEY_MUTE";  // a later key of the same name is not reached by it
    linux[0] = "key_power"; // the same as the caption but for case: one name
    linux[4] = "KEY_5";     // never a number's or KEY<n>'s
    linux[12] = "KEY_CHANNELDOWN";
    const Remotes remotes({"comc", "comc-learn"}, captions, linux);
    const std::vector<std::pair<std::string, std::optional<int>>> keys = {
        {"KEY_VOLUMEUP", 1}, {"key_volumeup", 1},     {"音量+", 1}, {"KEY_MUTE", 3},
        {"静音", 3},         {"KEY_POWER", 0},        {"KEY_5", 4}, {"5", 5},
        {"KEY5", 5},         {"KEY_CHANNELDOWN", 12}, {"频道-", 5}, {"KEY_PLAY", std::nullopt},
    };
    for (const auto& [name, key] : keys) {
        EXPECT_EQ(remotes.Key(name), key) << name;
    }
    EXPECT_EQ(remotes.KeyName(1), "KEY_VOLUMEUP");
    EXPECT_EQ(remotes.KeyName(6), "KEY6");
    EXPECT_EQ(remotes.KeyLines(SendCodeMode, 1),
              (Lines{"0000000000000041 KEY_VOLUMEUP", "0000000000000041 音量+",
                     "0000000000000041 KEY1", "0000000000000041 1"}));
    EXPECT_EQ(remotes.KeyLines(LearnMode, 0),
              (Lines{"0000000000000000 key_power", "0000000000000000 KEY0", "0000000000000000 0"}));
    EXPECT_EQ(remotes.KeyLines(SendCodeMode, 6),
              (Lines{"0000000000000046 KEY6", "0000000000000046 6"}));
}

} // namespace
} // namespace comcd::lirc

namespace comcd {
namespace {

TEST(ComcdOptions, TakesTheHouseStyle) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"--port", "COM2", "--caption-file=/x.ini", "--socket", "/run/x", "--verbose"}, ""},
        {{"--listen", "8765"}, ""},
        {{"--no-socket"},
         "--no-socket needs --listen, --mqtt or --http: clients would have no way in"},
        {{"--no-socket", "--http", "8080"}, ""},
        {{"--http", "[::1]:8080", "--http-token-file", "/x"}, ""},
        {{"--http", "192.168.1.2"},
         "--http takes [ADDRESS:]PORT (a port from 1 to 65535), not \"192.168.1.2\""},
        {{"--http", "[::1]"},
         "--http takes [ADDRESS:]PORT (a port from 1 to 65535), not \"[::1]\""},
        {{"--http", "host:0"},
         "--http takes [ADDRESS:]PORT (a port from 1 to 65535), not \"host:0\""},
        {{"--http-token-file="}, "--http-token-file needs a file"},
        {{"--no-socket", "--mqtt", "broker:1884", "--mqtt-user", "comc"}, ""},
        {{"--mqtt", "broker:0"}, "--mqtt takes a port from 1 to 65535, not \"0\""},
        {{"--mqtt-prefix", "home/+"},
         "--mqtt-prefix takes a topic in UTF-8 without '+', '#' or NUL"},
        {{"--mqtt-user="}, "--mqtt-user needs a value"},
        {{"--mqtt-forget"}, "--mqtt-forget needs --mqtt: the broker to remove the unit from"},
        {{"--no-socket", "--socket", "/x"}, "--socket and --no-socket together"},
        {{"--listen"}, "--listen needs a value"},
        {{"--listen", "0"}, "--listen takes [ADDRESS:]PORT (a port from 1 to 65535), not \"0\""},
        {{"--remote", "tv", "--learn-remote", "TV"}, "the two remotes need different names"},
        {{"--remote", "two words"}, "--remote takes a name of one word"},
        {{"--wait", "600001"}, "--wait takes milliseconds from 0 to 600000, not \"600001\""},
        {{"--verbose=yes"}, "--verbose takes no value"},
        {{"--mystery"}, "unknown option --mystery"},
        {{"COM1"}, "unexpected argument COM1"},
        {{"--port", ""}, "--port needs a port"},
        {{"--name", "living room"}, ""},
        {{"--name", "客厅"}, ""},
        {{"--name", " "}, "--name needs a name"},
        {{"--name", "a\tb"}, "--name takes a name in UTF-8 without control characters"},
        {{"--name", "\xff"}, "--name takes a name in UTF-8 without control characters"},
        {{"--name", std::string(65, 'x')}, "--name takes a name of at most 64 bytes"},
        {{"--name", "tv", "--remote", "tv-learn"}, "the two remotes need different names"},
        {{"--macro-remote", "COMC"}, "the macros' remote needs a name of its own"},
        {{"--name", "tv", "--learn-remote", "tv-macros"},
         "the macros' remote needs a name of its own"},
        {{"--macro-remote", "two words"}, "--macro-remote takes a name of one word"},
        {{"--macro-gap", "60000"}, ""},
        {{"--macro-gap", "60001"}, "--macro-gap takes milliseconds from 0 to 60000, not \"60001\""},
        {{"--macro-gap", "0.5"}, "--macro-gap takes milliseconds from 0 to 60000, not \"0.5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(ParseOptions(c.args).error, c.error);
    }
    const Options o = ParseOptions({"--remote", "tv", "--wait", "250", "--listen", "0.0.0.0:9000",
                                    "--http", "8080"})
                          .options;
    ASSERT_TRUE(o.http);
    EXPECT_EQ(o.http->address, "127.0.0.1") << "this host only unless told";
    EXPECT_EQ(o.http->port, 8080U);
    EXPECT_EQ(o.remotes.sendCode, "tv");
    EXPECT_EQ(o.remotes.learn, "comc-learn");
    EXPECT_EQ(o.waitMs, 250U);
    ASSERT_TRUE(o.listen);
    EXPECT_EQ(o.listen->address, "0.0.0.0");
    EXPECT_EQ(o.listen->port, 9000U);
}

// A unit named in one word lends it to its remotes, unless they are named
// themselves; a name of more words leaves them as they are.
TEST(ComcdOptions, TheUnitsNameNamesItsRemotes) {
    struct Case {
        std::vector<std::string> args;
        std::string sendCode;
        std::string learn;
        std::string macros;
    };
    const std::vector<Case> cases = {
        {{}, "comc", "comc-learn", "comc-macros"},
        {{"--name", "tv"}, "tv", "tv-learn", "tv-macros"},
        {{"--name", "tv", "--remote", "box"}, "box", "tv-learn", "tv-macros"},
        {{"--learn-remote", "teach", "--name", "tv"}, "tv", "teach", "tv-macros"},
        {{"--name", "tv", "--macro-remote", "scenes"}, "tv", "tv-learn", "scenes"},
        {{"--name", "living room"}, "comc", "comc-learn", "comc-macros"},
        {{"--name", "客厅"}, "comc", "comc-learn", "comc-macros"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ParseResult parsed = ParseOptions(c.args);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.remotes.sendCode, c.sendCode);
        EXPECT_EQ(parsed.options.remotes.learn, c.learn);
        EXPECT_EQ(parsed.options.remotes.macros, c.macros);
    }
}

// Two units on one machine are never two of one name.
TEST(ComcdOptions, AUnitIsNamedAfterItsDeviceUnlessNamed) {
    EXPECT_EQ(UnitName(std::nullopt, "/dev/ttyUSB0"), "comc ttyUSB0");
    EXPECT_EQ(UnitName(std::nullopt, "/dev/serial/by-id/usb-FTDI_X_A1-if00-port0"),
              "comc usb-FTDI_X_A1-if00-port0");
    EXPECT_NE(UnitName(std::nullopt, "/dev/ttyUSB0"), UnitName(std::nullopt, "/dev/ttyUSB1"));
    EXPECT_EQ(UnitName(std::string("living room"), "/dev/ttyUSB0"), "living room");
}

TEST(ComcdOptions, ListenAddresses) {
    struct Case {
        std::string text;
        bool ok;
        std::string address;
        unsigned port;
    };
    const std::vector<Case> cases = {
        {"8765", true, "127.0.0.1", 8765},
        {"1", true, "127.0.0.1", 1},
        {"192.168.1.2", true, "192.168.1.2", 8765},
        {"192.168.1.2:99", true, "192.168.1.2", 99},
        {"[::1]:8000", true, "::1", 8000},
        {"[::]", true, "::", 8765},
        {"::1", false, "", 0},
        {"65536", false, "", 0},
        {"host:", false, "", 0},
        {":80", false, "", 0},
        {"[]:80", false, "", 0},
        {"[::1]x", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ListenAddress> got = ParseListen(c.text);
        ASSERT_EQ(got.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(got->address, c.address);
            EXPECT_EQ(got->port, c.port);
        }
    }
}

} // namespace
} // namespace comcd
