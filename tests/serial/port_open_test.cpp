// Opening and closing: exclusive, only terminals, nothing leaked.
#include "case_name.h"
#include "tests/support/pty_pair.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace serialtest {
namespace {

struct NameCase {
    const char* item;
    const char* device;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << '"' << c.item << '"';
}

class DefaultDeviceNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DefaultDeviceNameTest, MapsListItem) {
    EXPECT_EQ(serial::DefaultDeviceName(GetParam().item), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Items, DefaultDeviceNameTest,
    ::testing::Values(NameCase{"COM1", "/dev/ttyS0"}, NameCase{"COM2", "/dev/ttyS1"},
                      NameCase{"COM8", "/dev/ttyS7"}, NameCase{"COM12", "/dev/ttyS11"},
                      NameCase{"COM0", "COM0"}, NameCase{"COM", "COM"}, NameCase{"COM01", "COM01"},
                      NameCase{"COMx", "COMx"}, NameCase{"COM1x", "COM1x"},
                      NameCase{"com1", "com1"}, NameCase{"/dev/ttyUSB0", "/dev/ttyUSB0"},
                      NameCase{"", ""}),
    CaseName<NameCase>);

// Whatever descriptor of ours refers to `path`, or -1.
int FdOf(const std::string& path) {
    for (int fd = 0; fd < 1024; ++fd) {
        char link[PATH_MAX] = {};
        const std::string entry = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(entry.c_str(), link, sizeof link - 1);
        if (n > 0 && path == link) {
            return fd;
        }
    }
    return -1;
}

using PortOpenTest = PtyTest;

TEST_F(PortOpenTest, OpensTerminalNonBlockingAndCloseOnExec) {
    port = serial::Open(pty.slaveName());
    ASSERT_NE(port, nullptr);
    const int fd = FdOf(pty.slaveName());
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
    // No controlling terminal was acquired.
    EXPECT_EQ(tcgetsid(fd), -1);
}

TEST_F(PortOpenTest, SecondOpenOfHeldDeviceFails) {
    port = serial::Open(pty.slaveName());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(serial::Open(pty.slaveName()), nullptr);
    // The holder keeps its port and its traffic.
    const std::uint8_t byte = 0x45;
    std::uint32_t written = 0;
    EXPECT_TRUE(serial::Write(port, &byte, 1, written, overlapped));
    EXPECT_EQ(pty.ReadMaster(1), std::vector<std::uint8_t>{0x45});
}

TEST_F(PortOpenTest, ReopensAfterClose) {
    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    serial::Close(port);
    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(pty.WriteMaster({0x61}));
    ASSERT_TRUE(WaitFor([&] { return Waiting(port) == 1; }));
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    EXPECT_TRUE(serial::Read(port, &byte, 1, got, overlapped));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(byte, 0x61);
}

TEST_F(PortOpenTest, CloseIgnoresNull) {
    serial::Close(nullptr);
}

// Things that are not a terminal, or not there at all.
class NotATerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/comc-serial-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const int file = open((dir + "/file").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(file, 0);
        close(file);
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
        ASSERT_EQ(mkdir((dir + "/dir").c_str(), 0700), 0);
    }
    void TearDown() override {
        unlink((dir + "/file").c_str());
        unlink((dir + "/fifo").c_str());
        rmdir((dir + "/dir").c_str());
        rmdir(dir.c_str());
    }
    std::vector<std::string> Paths() const {
        return {"/dev/null", dir + "/file", dir + "/fifo", dir + "/dir", dir + "/none",
                "",          "/dev/zero"};
    }
    std::string dir;
};

TEST_F(NotATerminalTest, OpenFailsAndLeavesNothingOpen) {
    const int before = OpenFdCount();
    for (const std::string& path : Paths()) {
        SCOPED_TRACE(path);
        EXPECT_EQ(serial::Open(path), nullptr);
    }
    EXPECT_EQ(OpenFdCount(), before);
}

TEST_F(PortOpenTest, ManyCyclesLeakNoDescriptor) {
    const int before = OpenFdCount();
    for (int i = 0; i < 1000; ++i) {
        serial::Handle held = OpenForUnit(pty.slaveName());
        ASSERT_NE(held, nullptr) << "cycle " << i;
        // A second open while held fails without keeping anything.
        ASSERT_EQ(serial::Open(pty.slaveName()), nullptr) << "cycle " << i;
        serial::Close(held);
        ASSERT_EQ(serial::Open("/dev/null"), nullptr);
    }
    EXPECT_EQ(OpenFdCount(), before);
}

} // namespace
} // namespace serialtest
