// Macros as the caption file writes them: each line's plan, or the fault that
// refuses it, named with the file and the line.
#include "fixture_dir.h"
#include "keypad/byte_source.h"
#include "keypad/caption_file.h"
#include "keypad/key_caption.h"
#include "macro/book.h"
#include "macro/section.h"
#include "other_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using macro::Step;

macro::KeyNames Keys() {
    macro::KeyNames keys;
    macro::KeyCaptions& captions = keys.captions;
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        captions[static_cast<std::size_t>(k)] = std::to_string(k);
    }
    captions[0] = "电源";
    captions[1] = "信号源";
    captions[5] = "音量-";
    captions[6] = "音量+";
    captions[7] = "*";
    captions[8] = "Mute all";
    keys.linuxNames[3] = "KEY_MUTE";
    return keys;
}

macro::Book Read(const std::string& text, unsigned gap = macro::DefaultGapMs) {
    keypad::MemorySource source(text);
    return macro::Book("comc.ini", macro::ReadSection(source), Keys(), gap);
}

// A plan written short: "k5" a send of key 5, "p250" a pause of 250 ms.
std::string Written(const std::vector<Step>& plan) {
    std::string text;
    for (const Step& step : plan) {
        text += (text.empty() ? "" : " ") + (step.kind == Step::Kind::Send
                                                 ? "k" + std::to_string(step.key)
                                                 : "p" + std::to_string(step.ms));
    }
    return text;
}

struct PlanCase {
    const char* name;
    std::string section; // the lines under [MACRO]
    std::string macro;
    std::string plan;
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class MacroPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(MacroPlanTest, SpellsOutTheSendsAndPauses) {
    const macro::Book book = Read("[KEY]\nKEY9=x\n[Macro]\n" + GetParam().section + "[PORT]\n");
    const macro::Macro* found = book.Find(GetParam().macro);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->error, "");
    EXPECT_EQ(Written(found->plan), GetParam().plan);
}

INSTANTIATE_TEST_SUITE_P(
    Macros, MacroPlanTest,
    ::testing::Values(
        PlanCase{"TheExample", "看电视=电源, wait 2000, 信号源, 音量-*3\n", "看电视",
                 "k0 p2000 k1 p250 k5 p250 k5 p250 k5"},
        PlanCase{"NumbersAndKeyNames", "a = 3,KEY12 , key033\n", "A", "k3 p250 k12 p250 k33"},
        PlanCase{"LinuxNamesInAnyCase", "a=key_mute, KEY_MUTE*2\n", "a", "k3 p250 k3 p250 k3"},
        PlanCase{"QuotedValue", "a=\"3, 4\"\n", "a", "k3 p250 k4"},
        PlanCase{"CaptionWithBlanksAndStar", "a=Mute all, *, * * 2\n", "a",
                 "k8 p250 k7 p250 k7 p250 k7"},
        PlanCase{"WaitsAddUpAndReplaceTheGap", "a=1, wait 100, wait 50, 2, wait 0, 3\n", "a",
                 "k1 p150 k2 k3"},
        PlanCase{"WaitsAtTheEndsStand", "a=wait 500, 1, wait 700\n", "a", "p500 k1 p700"},
        PlanCase{"GapFromWhereItIsSet", "a=1, 2, gap 80, 3, 4*2\n", "a",
                 "k1 p250 k2 p80 k3 p80 k4 p80 k4"},
        PlanCase{"NestedMacroKeepsItsOwnGap", "outer=gap 500, 1, inner, 2\ninner=gap 40, 3, 4\n",
                 "outer", "k1 p500 k3 p40 k4 p500 k2"},
        PlanCase{"NestedMacroUsedBeforeItsLine", "b=a*2\na=1, wait 10\n", "b", "k1 p10 k1 p10"},
        PlanCase{"FourDeep", "a=b\nb=c\nc=d\nd=9\n", "a", "k9"},
        PlanCase{"CountOfAMacro", "a=b*3\nb=1, 2\n", "a",
                 "k1 p250 k2 p250 k1 p250 k2 p250 k1 p250 k2"}));

TEST(MacroPlanGapTest, TheGapOptionIsTheDefaultOfEveryMacro) {
    const macro::Book book = Read("[MACRO]\na=1,2\nb=gap 100, 1, 2\n", 400);
    EXPECT_EQ(Written(book.Find("a")->plan), "k1 p400 k2");
    EXPECT_EQ(Written(book.Find("b")->plan), "k1 p100 k2");
}

struct FaultCase {
    const char* name;
    std::string section; // under [MACRO], from line 2
    std::string macro;
    std::string fault; // the macro's refusal, whole
    // A macro written after them, which still runs, and its plan.
    std::string ok = "1";
    std::string okPlan = "k1";
};

// `times` runs of `plan` (written short), `between` apart.
std::string Repeated(const std::string& plan, std::size_t times, const std::string& between) {
    std::string text;
    for (std::size_t n = 0; n < times; ++n) {
        if (n > 0) {
            text += between.empty() ? " " : " " + between + " ";
        }
        text += plan;
    }
    return text;
}

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class MacroFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MacroFaultTest, RefusesItWithFileLineAndReason) {
    const macro::Book book = Read("[MACRO]\n" + GetParam().section + "ok=" + GetParam().ok + "\n");
    const macro::Macro* found = book.Find(GetParam().macro);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->error, GetParam().fault);
    EXPECT_TRUE(found->plan.empty());
    // The others still work.
    EXPECT_EQ(book.Find("ok")->error, "");
    EXPECT_EQ(Written(book.Find("ok")->plan), GetParam().okPlan);
    EXPECT_NE(std::find(book.Faults().begin(), book.Faults().end(), GetParam().fault),
              book.Faults().end());
}

INSTANTIATE_TEST_SUITE_P(
    Macros, MacroFaultTest,
    ::testing::Values(
        FaultCase{"UnknownKey", "tv=电源, 频道+\n", "tv",
                  "comc.ini:2: tv: step 2: no key or macro is named \"频道+\""},
        FaultCase{"KeyOutOfRange", "tv=34\n", "tv",
                  "comc.ini:2: tv: step 1: no key or macro is named \"34\""},
        FaultCase{"Cycle", "a=1, b\nb=a\n", "b", "comc.ini:3: b: a cycle: b -> a -> b"},
        FaultCase{"ItselfInACycle", "\n\na=1, a\n", "a", "comc.ini:4: a: a cycle: a -> a"},
        FaultCase{"UsesACycle", "c=a\na=b\nb=a\n", "c", "comc.ini:2: c: uses a, which is refused"},
        FaultCase{"TooDeep", "a=b\nb=c\nc=d\nd=e\ne=1\n", "a",
                  "comc.ini:2: a: nested more than 4 deep: a -> b -> c -> d -> e"},
        FaultCase{"WaitTooLong", "a=1, wait 60001\n", "a",
                  "comc.ini:2: a: step 2: wait takes milliseconds from 0 to 60000, not \"60001\""},
        FaultCase{"WaitInSeconds", "a=wait 2s\n", "a",
                  "comc.ini:2: a: step 1: wait takes milliseconds from 0 to 60000, not \"2s\""},
        FaultCase{"WaitWithoutTime", "a=1, wait\n", "a",
                  "comc.ini:2: a: step 2: wait takes milliseconds from 0 to 60000"},
        FaultCase{"CountZero", "a=1*0\n", "a",
                  "comc.ini:2: a: step 1: \"1*0\": a count is 1 to 100, not 0"},
        FaultCase{"CountTooHigh", "a=音量-*101\n", "a",
                  "comc.ini:2: a: step 1: \"音量-*101\": a count is 1 to 100, not 101"},
        FaultCase{"EmptyStep", "a=1,,2\n", "a", "comc.ini:2: a: step 2: empty"},
        FaultCase{"NoSteps", "a=\n", "a", "comc.ini:2: a: no steps"},
        FaultCase{"Learning", "a=learn 5\n", "a",
                  "comc.ini:2: a: step 1: \"learn 5\": macros send in send-code mode only; "
                  "learning a key needs the original remote held at the unit"},
        // Refused for its name, it hides nothing: the key is still the key.
        FaultCase{"NameOfAKey", "电源=1\n", "电源", "comc.ini:2: 电源: a key is named \"电源\" too",
                  "电源, 1", "k0 p250 k1"},
        FaultCase{"NameOfALinuxName", "Key_Mute=1\n", "Key_Mute",
                  "comc.ini:2: Key_Mute: a key is named \"Key_Mute\" too", "key_mute*2",
                  "k3 p250 k3"},
        FaultCase{"NameOfTwoWords", "tv on=1\n", "tv on",
                  "comc.ini:2: tv on: a macro's name is one word, without ',' or '*'"},
        FaultCase{"TooLong", "a=b*100\nb=1*100\n", "a",
                  "comc.ini:2: a: comes to more than 1000 sends"},
        // 1000 sends run, pauses between them or not; one more is refused.
        FaultCase{"OneSendTooMany", "a=b*10, 1\nb=gap 0, 1*100\n", "a",
                  "comc.ini:2: a: comes to more than 1000 sends", "b*10",
                  Repeated(Repeated("k1", 100, ""), 10, "p250")},
        FaultCase{"OneSendTooManyWithGaps", "a=1*100, b*9, 1\nb=1*100\n", "a",
                  "comc.ini:2: a: comes to more than 1000 sends", "b*10",
                  Repeated("k1", 1000, "p250")},
        FaultCase{"OneWaitTooMany", "a=b*10, wait 1\nb=c*100\nc=wait 1\n", "a",
                  "comc.ini:2: a: comes to more than 1000 waits", "b*10", "p1000"}));

TEST(MacroBookTest, ALaterLineOfTheSameNameCountsForNothing) {
    const macro::Book book = Read("[MACRO]\ntv=1\r\nTV=2\r\n[MACRO]\nother=3\n");
    ASSERT_EQ(book.All().size(), 1U);
    EXPECT_EQ(Written(book.Find("Tv")->plan), "k1");
    EXPECT_EQ(book.Faults(),
              std::vector<std::string>{"comc.ini:3: TV: defined again; the one on line 2 counts"});
    EXPECT_EQ(book.Find("other"), nullptr); // only the first section of the name counts
}

TEST(MacroBookTest, LinesCountAsTheReaderEndsThem) {
    // LF, CR LF and a lone CR each end one line; comments and blank lines count.
    const macro::Book book = Read("; x\r\n[MACRO]\r\rbad=?\n\r\n;c\rworse=?!\n");
    ASSERT_EQ(book.All().size(), 2U);
    EXPECT_EQ(book.All()[0].line, 4U);
    EXPECT_EQ(book.All()[1].line, 7U);
}

// The captions' own pass hands the section over too, read to where it stands
// even after the entries the captions' table stops keeping; and the
// captions read as they would alone.
TEST(MacroBookTest, ComesInTheCaptionFilesOwnPass) {
    const FixtureDir dir;
    const std::string path = dir.Write("comc.ini", "[KEY]\nKEY1=电源\n[PORT]\nCOM1=/dev/x\n" +
                                                       OtherEntries() + "[Macro]\ntv=电源, 2\n");
    macro::SectionSink sink;
    const keypad::CaptionFile file(path, keypad::KeypadNames(), sink);
    ASSERT_TRUE(file.Read());
    EXPECT_EQ(keypad::KeyCaption(file, 1), "电源");
    EXPECT_EQ(keypad::MappedDevice(file, "COM1", ""), "/dev/x");
    ASSERT_EQ(sink.Result().entries.size(), 1U);
    EXPECT_EQ(sink.Result().entries[0].value, "电源, 2");
    const macro::Book book(path, sink.Result(), Keys());
    EXPECT_EQ(Written(book.Find("tv")->plan), "k0 p250 k2");
    EXPECT_FALSE(keypad::CaptionFile(dir.Path("missing.ini"), {}, sink).Read());
}

TEST(MacroBookTest, NoSectionNoMacros) {
    const macro::Book book = Read("[KEY]\nKEY1=a\n");
    EXPECT_TRUE(book.All().empty());
    EXPECT_TRUE(book.Faults().empty());
}

TEST(MacroBookTest, PlanSummary) {
    EXPECT_EQ(macro::PlanSummary(Read("[MACRO]\na=1\n").Find("a")->plan), "1 send");
    EXPECT_EQ(macro::PlanSummary(Read("[MACRO]\na=1, wait 2000, 2*3\n").Find("a")->plan),
              "4 sends, 2.5 s of pauses");
}

} // namespace
