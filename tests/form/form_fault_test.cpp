// The real main window under faults: the device going away, a flood of
// replies, thousands of opens, a port held by another instance, and caption
// files that are no caption files at all.
#include "comc/form1_layout.h"
#include "comc/reply_text.h"
#include "keypad/keypad.h"
#include "tests/form/form_fixture.h"
#include "tests/form/holder_process.h"

#include <QString>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using formtest::FormTest;
using formtest::kClose;
using formtest::kOpen;
using serialtest::PtyPair;

const std::string kNoReply = "返回值:";

// Bytes the allocator has handed out and not taken back. Under AddressSanitizer
// its own allocator serves malloc, so it is asked; otherwise glibc's arenas.
std::size_t HeapInUse() {
    using Query = std::size_t (*)();
    if (auto query = reinterpret_cast<Query>(
            dlsym(RTLD_DEFAULT, "__sanitizer_get_current_allocated_bytes"))) {
        return query();
    }
    return mallinfo2().uordblks;
}

struct Usage {
    int fds;
    std::size_t heap;
};

Usage Measure() {
    return {serialtest::OpenFdCount(), HeapInUse()};
}

// Ten thousand cycles that each kept even the smallest allocation (16 bytes)
// would grow the heap by 160 KB; caches that settle after the warm-up stay well
// below this.
constexpr std::size_t kHeapSlack = std::size_t{64} * 1024;
constexpr int kCycles = 10000;
constexpr int kWarmUp = 100;

void ExpectNoGrowth(const Usage& before, const Usage& after) {
    EXPECT_EQ(after.fds, before.fds) << "file descriptors";
    EXPECT_LE(after.heap, before.heap + kHeapSlack) << "heap bytes in use";
}

// Reply waiting on the panel's own port, as its status query reports it.
std::uint32_t Waiting() {
    return serialtest::Waiting(Form1->PortHandle);
}

void Tick() {
    Form1->Timer1Timer(Form1->Timer1);
}

TEST_F(FormTest, AVanishedDeviceIsLetGoQuietlyAndAnotherPortIsUsable) {
    PtyPair other;
    ASSERT_TRUE(other.ok());
    StartPanel("[PORT]\nCOM1=" + line.slaveName() + "\nCOM2=" + other.slaveName() + "\n");
    OpenPort();
    line.WriteMaster({0x42});
    ASSERT_TRUE(serialtest::WaitFor([] { return Waiting() == 1; }));
    Tick();
    ClickKey(5);
    ASSERT_EQ(line.ReadMaster(1), std::vector<std::uint8_t>{0x45});
    ASSERT_EQ(Form1->Label1->Caption(), kNoReply + "42");
    const serial::Overlapped lastWrite = Form1->PortOverlapped;
    // Holds the pty's number while the test runs: once free, another
    // program's new pty could take it, and the panel would rightly open that
    // as the device come back.
    const int pin = open(line.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pin, 0);

    line.CloseMaster(); // unplugged

    // The running timer goes on ticking: the first tick lets the port go and
    // shows it lost, with no message box; the rest wait for it, reading nothing.
    int ticks = 0;
    Form1->Timer1->OnTimer = [&ticks](ui::TObject* sender) {
        ++ticks;
        Form1->Timer1Timer(sender);
    };
    Form1->Timer1->SetInterval(1);
    const QString shown = DismissModalDuring(
        [&ticks] { EXPECT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 50; }, 20000)); });
    Form1->Timer1->SetInterval(1000);
    EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    EXPECT_EQ(Form1->PortHandle, nullptr);
    EXPECT_TRUE(Form1->PortLost());
    EXPECT_TRUE(Form1->Timer1->Enabled());
    EXPECT_EQ(Form1->PortOverlapped.Internal, lastWrite.Internal);
    EXPECT_EQ(Form1->PortOverlapped.InternalHigh, lastWrite.InternalHigh);
    EXPECT_EQ(Form1->Label1->Caption(), kNoReply + "42");
    EXPECT_EQ(Form1->Label3->Caption(), form1::PortLostText);
    EXPECT_EQ(Form1->Button1->Caption(), kClose);
    EXPECT_FALSE(Form1->ComboBox1->Enabled());

    // A key click sends nothing and shows nothing.
    ClickKey(7);
    EXPECT_EQ(Form1->PortOverlapped.InternalHigh, lastWrite.InternalHigh) << "bytes written";
    EXPECT_EQ(Form1->Label1->Caption(), kNoReply + "42");

    Click(Form1->Button1); // "关闭"
    close(pin);
    EXPECT_EQ(Form1->PortHandle, nullptr);
    EXPECT_EQ(Form1->Button1->Caption(), kOpen);
    EXPECT_EQ(Form1->Label3->Caption(), "");
    EXPECT_TRUE(Form1->ComboBox1->Enabled());

    ChoosePort(1);
    OpenPort();
    ClickKey(5);
    EXPECT_EQ(other.ReadMaster(1), std::vector<std::uint8_t>{0x45});
    other.WriteMaster({0x24});
    ASSERT_TRUE(serialtest::WaitFor([] { return Waiting() == 1; }));
    Tick();
    EXPECT_EQ(Form1->Label1->Caption(), kNoReply + "24");
}

// Byte i of the flood: every value occurs, and the last byte of each 1024-byte
// block differs from the bytes around it, so the label after a tick tells
// exactly how far the reads have got.
std::uint8_t FloodByte(std::size_t i) {
    return static_cast<std::uint8_t>((i + i / 1024) % 256);
}

// Writes as much of `stream` from `sent` on as the pty takes right now; a pty
// holds a few kilobytes, so the unit's side is fed between ticks.
void Feed(int master, const std::vector<std::uint8_t>& stream, std::size_t& sent) {
    while (sent < stream.size()) {
        const ssize_t n = write(master, stream.data() + sent, stream.size() - sent);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

TEST_F(FormTest, AFloodIsTaken1024BytesPerTickInOrder) {
    StartPanel();
    OpenPort();
    std::vector<std::uint8_t> stream(std::size_t{1} << 20);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        stream[i] = FloodByte(i);
    }
    std::size_t sent = 0;
    std::size_t taken = 0;
    while (taken < stream.size()) {
        const std::size_t want = std::min<std::size_t>(1024, stream.size() - taken);
        ASSERT_TRUE(serialtest::WaitFor([&] {
            Feed(line.master(), stream, sent);
            return Waiting() >= want;
        })) << "after "
            << taken << " bytes";
        Tick();
        taken += want;
        ASSERT_EQ(Form1->Label1->Caption(), form1::ReplyText(stream[taken - 1]))
            << "after " << taken << " bytes";
    }
    EXPECT_EQ(sent, stream.size());
    EXPECT_EQ(Waiting(), 0u);
    Tick();
    EXPECT_EQ(Form1->Label1->Caption(), form1::ReplyText(stream.back()));
}

TEST_F(FormTest, TenThousandOpenCloseCyclesKeepNoDescriptorOrMemory) {
    StartPanel();
    const auto cycle = [] {
        Click(Form1->Button1);
        ASSERT_NE(Form1->PortHandle, nullptr);
        Click(Form1->Button1);
        ASSERT_EQ(Form1->PortHandle, nullptr);
    };
    for (int i = 0; i < kWarmUp; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle());
    }
    const Usage before = Measure();
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle()) << "cycle " << i;
    }
    ExpectNoGrowth(before, Measure());

    OpenPort();
    ClickKey(5);
    EXPECT_EQ(line.ReadMaster(1), std::vector<std::uint8_t>{0x45});
}

TEST_F(FormTest, TenThousandFailedOpensKeepNoDescriptorOrMemory) {
    PtyPair held;
    ASSERT_TRUE(held.ok());
    formtest::HolderProcess holder(held.slaveName());
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.FirstLine(), "held");
    StartPanel("[PORT]\nCOM1=" + line.slaveName() + "\nCOM2=" + held.slaveName() +
               "\nCOM3=/nonexistent/comc-test-port\nCOM4=/dev/null\n");
    // Each way an open fails: held by another instance, missing, not a terminal.
    const int failing[] = {1, 2, 3};
    const auto attempt = [&failing](int i) {
        ChoosePort(failing[i % 3]);
        ASSERT_TRUE(DismissModalDuring([] { Click(Form1->Button1); }).startsWith("Error!\n\n"));
        ASSERT_EQ(Form1->PortHandle, nullptr);
    };
    for (int i = 0; i < kWarmUp; ++i) {
        ASSERT_NO_FATAL_FAILURE(attempt(i));
    }
    const Usage before = Measure();
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(attempt(i)) << "attempt " << i;
    }
    ExpectNoGrowth(before, Measure());
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(Form1->Button1->Caption(), kOpen);
    EXPECT_TRUE(Form1->ComboBox1->Enabled());

    ChoosePort(0);
    OpenPort();
    ClickKey(5);
    EXPECT_EQ(line.ReadMaster(1), std::vector<std::uint8_t>{0x45});
}

TEST_F(FormTest, APortHeldByAnotherInstanceGivesErrorAndTheHolderKeepsIt) {
    formtest::HolderProcess holder(line.slaveName());
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.FirstLine(), "held");
    StartPanel();

    EXPECT_TRUE(DismissModalDuring([] {
                    Click(Form1->Button1);
                }).startsWith("Error!\n\n无法打开 " + QString::fromStdString(line.slaveName())));
    EXPECT_EQ(Form1->PortHandle, nullptr);
    EXPECT_EQ(Form1->Button1->Caption(), kOpen);
    EXPECT_FALSE(Form1->Timer1->Enabled());

    // The holder still has the line: what the unit sends comes back to it.
    line.WriteMaster({0x5A, 0x13});
    EXPECT_EQ(line.ReadMaster(2), (std::vector<std::uint8_t>{0x5A, 0x13}));
    EXPECT_EQ(Form1->Label1->Caption(), kNoReply);

    // Once the holder lets go, the panel gets the port.
    ASSERT_TRUE(holder.Stop(0));
    OpenPort();
    ClickKey(5);
    EXPECT_EQ(line.ReadMaster(1), std::vector<std::uint8_t>{0x45});
}

TEST_F(FormTest, AnotherInstanceCannotTakeThePanelsPort) {
    StartPanel();
    OpenPort();
    formtest::HolderProcess other(line.slaveName());
    ASSERT_TRUE(other.started());
    EXPECT_EQ(other.FirstLine(), "refused");
    EXPECT_TRUE(other.Stop(1));

    ClickKey(5);
    EXPECT_EQ(line.ReadMaster(1), std::vector<std::uint8_t>{0x45});
    line.WriteMaster({0x31});
    ASSERT_TRUE(serialtest::WaitFor([] { return Waiting() == 1; }));
    Tick();
    EXPECT_EQ(Form1->Label1->Caption(), kNoReply + "31");
}

// Caption files that are not what a user writes by hand.

using Placer = void (*)(const std::filesystem::path&);

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct HostileCase {
    const char* name;
    Placer place;
    // Captions that must show; every other key shows valid text of at most
    // 2047 bytes, and its number when `othersDefault`.
    std::vector<std::pair<int, std::string>> captions;
    bool othersDefault;
    bool rootReadsIt; // root reads a file whatever its mode
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

const HostileCase kHostileCases[] = {
    {"HugeOneLine",
     [](const std::filesystem::path& path) {
         std::ofstream file(path, std::ios::binary);
         file << "[KEY]\nKEY1=one\nKEY0=";
         const std::string block(1 << 20, 'x');
         for (int i = 0; i < 100; ++i) {
             file << block;
         }
     },
     {{0, std::string(2047, 'x')}, {1, "one"}},
     true,
     false},
    {"Binary",
     [](const std::filesystem::path& path) {
         std::string bytes("[KEY]\nKEY1=one\n\0\0\x01\xFF", 19);
         std::mt19937 generator(5);
         for (int i = 0; i < 256 * 1024; ++i) {
             bytes += static_cast<char>(generator() % 256);
         }
         WriteFile(path, bytes);
     },
     {{1, "one"}},
     false,
     false},
    {"InvalidInEveryEncoding",
     [](const std::filesystem::path& path) {
         WriteFile(path, "[KEY]\nKEY1=\xFF\xFF\nKEY2=two\xFF\n");
     },
     {{1, kReplacement + kReplacement}, {2, "two" + kReplacement}},
     true,
     false},
    {"Directory",
     [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
     {},
     true,
     false},
    {"Unreadable",
     [](const std::filesystem::path& path) {
         WriteFile(path, "[KEY]\nKEY1=one\n");
         chmod(path.c_str(), 0);
     },
     {},
     true,
     true},
    {"FifoWithoutWriter",
     [](const std::filesystem::path& path) { mkfifo(path.c_str(), 0644); },
     {},
     true,
     false},
    {"SymlinkLoop",
     [](const std::filesystem::path& path) {
         std::filesystem::create_symlink(path.filename(), path);
     },
     {},
     true,
     false},
};

class HostileCaptionFileTest : public FormTest,
                               public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileCaptionFileTest, TheWindowStillComesUp) {
    const HostileCase& c = GetParam();
    if (c.rootReadsIt && geteuid() == 0) {
        GTEST_SKIP() << "root reads files whatever their mode";
    }
    StartPanelWith(c.place);
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Form1->ComboBox1->Text(), "COM1");
    EXPECT_EQ(Form1->Label1->Caption(), kNoReply);
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        SCOPED_TRACE(k);
        const ui::TButton* key = KeyButtons[static_cast<std::size_t>(k)];
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->Left(), keypad::KeyPlacement(k).Left);
        EXPECT_EQ(key->Top(), keypad::KeyPlacement(k).Top);
        const std::string caption = key->Caption();
        const auto expected = std::find_if(c.captions.begin(), c.captions.end(),
                                           [k](const auto& entry) { return entry.first == k; });
        if (expected != c.captions.end()) {
            EXPECT_EQ(caption, expected->second);
        } else if (c.othersDefault) {
            EXPECT_EQ(caption, std::to_string(k));
        } else {
            EXPECT_LE(caption.size(), 2047u);
            EXPECT_EQ(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()))
                          .toStdString(),
                      caption)
                << "valid UTF-8";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileCaptionFileTest, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
