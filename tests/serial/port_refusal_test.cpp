// A refused open: the reason given, the UUCP lock files, and a device left
// exactly as it was found, also for an ordinary user.
#include "comc/form1_text.h"
#include "serial/posix/terminal_kind.h"
#include "serial/posix/uucp_lock.h"
#include "serial/unit_port.h"
#include "tests/support/pty_pair.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace serialtest {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string LockPathOf(const std::string& device) {
    return std::string(serial::uucp::LockDir) + "/" + serial::uucp::LockName(device);
}

// A child process that stays alive until killed: a live holder's pid.
class Sleeper {
public:
    Sleeper() {
        pid_ = fork();
        if (pid_ == 0) {
            execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        WaitFor([this] { return serial::uucp::ProgramOf(pid_) == "sleep"; });
    }
    ~Sleeper() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

// The pid of a process that has come and gone.
pid_t DeadPid() {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
    return pid;
}

// Runs the probe, as an ordinary user when `asNobody`, with `environment`
// ("NAME=value ...") added; its first line.
std::string Probe(const std::string& device, bool asNobody, const std::string& environment = "") {
    std::string command = asNobody ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    command += environment.empty() ? "" : "env " + environment + " ";
    command += std::string(COMC_OPEN_PROBE) + " '" + device + "'";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) {
        return "popen failed";
    }
    char line[4096] = {};
    const bool got = std::fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    std::string text = got ? line : "";
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

class PortRefusalTest : public PtyTest {
protected:
    void TearDown() override {
        PtyTest::TearDown();
        unlink(LockPathOf(pty.slaveName()).c_str());
    }

    // The reason an open of `device` is refused with, checked to name the device.
    std::string Refusal(const std::string& device, serial::OpenFault fault) {
        serial::OpenFailure failure;
        EXPECT_EQ(serial::Open(device, &failure), nullptr);
        EXPECT_EQ(failure.fault, fault);
        EXPECT_EQ(failure.device, device);
        EXPECT_NE(failure.message, "");
        serial::OpenFailure unitFailure;
        EXPECT_EQ(serial::OpenUnitPort(device, serial::RemoteControlUnit, &unitFailure), nullptr);
        std::string whyNot = form1::OpenFailureText(unitFailure);
        EXPECT_EQ(whyNot, form1::OpenFailureText(failure));
        EXPECT_NE(whyNot.find("无法打开 " + device + "："), std::string::npos) << whyNot;
        EXPECT_NE(whyNot.find(failure.message), std::string::npos) << whyNot;
        EXPECT_EQ(whyNot.find('\n'), std::string::npos) << whyNot;
        return whyNot;
    }
};

TEST_F(PortRefusalTest, EachCauseIsNamed) {
    EXPECT_NE(Refusal("/dev/comc-no-such-port", serial::OpenFault::Missing).find("可能已被拔出"),
              std::string::npos);
    EXPECT_NE(Refusal("/dev/null", serial::OpenFault::NotSerial).find("不是串口设备"),
              std::string::npos);
    char dir[] = "/tmp/comc-paths-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string plain = std::string(dir) + "/plain";
    WriteFile(plain, "");
    const std::string loop = std::string(dir) + "/loop";
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const struct {
        std::string device;
        serial::OpenFault fault;
        const char* cause;
    } cases[] = {
        {plain, serial::OpenFault::NotSerial, "不是串口设备"},
        {loop, serial::OpenFault::LinkLoop, "符号链接过多或形成了循环"},
        {"/dev/" + std::string(300, 'x'), serial::OpenFault::NameTooLong, "设备路径过长"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_NE(Refusal(c.device, c.fault).find(c.cause), std::string::npos);
    }
    unlink(loop.c_str());
    unlink(plain.c_str());
    rmdir(dir);
    // No lock file is made for what is not a device.
    EXPECT_FALSE(Exists(std::string(serial::uucp::LockDir) + "/LCK..null"));
}

TEST_F(PortRefusalTest, HeldByAnotherProcessNamesIt) {
    // Another process holds the pty the way this program does.
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        serial::Handle held = serial::Open(pty.slaveName());
        char ready = held != nullptr ? 'y' : 'n';
        (void)!write(fromChild[1], &ready, 1);
        (void)!read(toChild[0], &ready, 1);
        serial::Close(held);
        _exit(0);
    }
    char ready = 0;
    ASSERT_EQ(read(fromChild[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    const std::string whyNot = Refusal(pty.slaveName(), serial::OpenFault::InUse);
    EXPECT_NE(whyNot.find("其他程序占用"), std::string::npos) << whyNot;
    EXPECT_NE(whyNot.find("进程 " + std::to_string(child)), std::string::npos) << whyNot;
    // The holder's lock survives the refusals; it is gone once the holder lets go.
    EXPECT_EQ(serial::uucp::ParsePid(ReadFile(LockPathOf(pty.slaveName()))), child);
    close(toChild[1]);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(Exists(LockPathOf(pty.slaveName())));
    port = serial::Open(pty.slaveName());
    EXPECT_NE(port, nullptr);
    close(toChild[0]);
    close(fromChild[0]);
    close(fromChild[1]);
}

TEST_F(PortRefusalTest, OurLockIsTakenAndGivenBack) {
    const std::string lock = LockPathOf(pty.slaveName());
    EXPECT_EQ(serial::uucp::LockName(pty.slaveName()),
              "LCK.." + pty.slaveName().substr(5, 3) + "_" + pty.slaveName().substr(9));
    port = serial::Open(pty.slaveName());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(ReadFile(lock), std::string(10 - std::to_string(getpid()).size(), ' ') +
                                  std::to_string(getpid()) + "\n");
    struct stat st {};
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    serial::Close(port);
    port = nullptr;
    EXPECT_FALSE(Exists(lock));
    // And after a program that opened it ends.
    EXPECT_EQ(Probe(pty.slaveName(), false), "opened");
    EXPECT_FALSE(Exists(lock));
}

TEST_F(PortRefusalTest, LiveForeignLockRefusesAndNamesTheProcess) {
    const Sleeper holder;
    const std::string lock = LockPathOf(pty.slaveName());
    const std::string content = "  " + std::to_string(holder.pid()) + "\n";
    WriteFile(lock, content);
    const std::string whyNot = Refusal(pty.slaveName(), serial::OpenFault::InUse);
    EXPECT_NE(whyNot.find("sleep，进程 " + std::to_string(holder.pid())), std::string::npos)
        << whyNot;
    EXPECT_EQ(ReadFile(lock), content);
}

// The four bytes of a binary pid, as old programs wrote their locks.
std::string BinaryPid(int pid) {
    std::string bytes(sizeof pid, '\0');
    std::memcpy(bytes.data(), &pid, sizeof pid);
    return bytes;
}

TEST_F(PortRefusalTest, UnreadableLockIsLeftAloneAndNamed) {
    const std::string lock = LockPathOf(pty.slaveName());
    for (const std::string& content :
         {std::string(), std::string("garbage\n"), std::string("12x\n"), std::string("-5\n"),
          std::string("0\n"), std::string("2147483648\n"), BinaryPid(0), BinaryPid(-1)}) {
        SCOPED_TRACE(content);
        WriteFile(lock, content);
        const std::string whyNot = Refusal(pty.slaveName(), serial::OpenFault::LockUnreadable);
        EXPECT_NE(whyNot.find("锁文件 " + lock), std::string::npos) << whyNot;
        EXPECT_NE(whyNot.find("可以删除"), std::string::npos) << whyNot;
        EXPECT_EQ(ReadFile(lock), content);
    }
}

TEST_F(PortRefusalTest, PlantedLinkIsNeitherFollowedNorRemoved) {
    char victim[] = "/tmp/comc-victim-XXXXXX";
    const int fd = mkstemp(victim);
    ASSERT_GE(fd, 0);
    close(fd);
    WriteFile(victim, "keep\n");
    const std::string lock = LockPathOf(pty.slaveName());
    ASSERT_EQ(symlink(victim, lock.c_str()), 0);
    Refusal(pty.slaveName(), serial::OpenFault::LockUnreadable);
    EXPECT_EQ(ReadFile(victim), "keep\n");
    char target[256] = {};
    EXPECT_GT(readlink(lock.c_str(), target, sizeof target), 0);
    unlink(victim);
}

TEST_F(PortRefusalTest, StaleLockIsTakenOverInAnyFormOtherProgramsWrite) {
    const std::string lock = LockPathOf(pty.slaveName());
    const std::string dead = std::to_string(DeadPid());
    // Our own id in a lock we never took: an earlier process that had our id left it.
    const std::string self = std::to_string(getpid());
    for (const std::string& content :
         {"  " + dead + "\n", dead + " \n", dead + "\r\n", dead + "\n\n", "\t" + dead + "\n",
          "  " + dead + " minicom root\n", BinaryPid(std::stoi(dead)), "      " + self + "\n",
          BinaryPid(getpid())}) {
        SCOPED_TRACE(content);
        WriteFile(lock, content);
        port = serial::Open(pty.slaveName());
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(serial::uucp::ParsePid(ReadFile(lock)), getpid());
        serial::Close(port);
        port = nullptr;
        EXPECT_FALSE(Exists(lock));
    }
}

TEST_F(PortRefusalTest, OurOwnLockIsHeldAgainstASecondOpen) {
    port = serial::Open(pty.slaveName());
    ASSERT_NE(port, nullptr);
    const std::string whyNot = Refusal(pty.slaveName(), serial::OpenFault::InUse);
    EXPECT_NE(whyNot.find("进程 " + std::to_string(getpid())), std::string::npos) << whyNot;
    EXPECT_EQ(serial::uucp::ParsePid(ReadFile(LockPathOf(pty.slaveName()))), getpid());
}

// Another program finds the same stale lock, removes it and takes the port
// just before this one removes what it found: the other's lock must stay.
// The rival acts inside the probe, at its removal of the lock (a preloaded
// library that catches the call), so the moment is hit every time.
TEST_F(PortRefusalTest, ALockTakenMeanwhileIsNeverRemovedAsStale) {
    const Sleeper rival;
    const std::string lock = LockPathOf(pty.slaveName());
    WriteFile(lock, "  " + std::to_string(DeadPid()) + "\n");
    const std::string whyNot = Probe(pty.slaveName(), false,
                                     std::string("LD_PRELOAD=") + COMC_LOCK_RIVAL +
                                         " COMC_RIVAL_PID=" + std::to_string(rival.pid()));
    EXPECT_NE(whyNot.find("sleep，进程 " + std::to_string(rival.pid())), std::string::npos)
        << whyNot;
    EXPECT_EQ(serial::uucp::ParsePid(ReadFile(lock)), rival.pid());
    // No file of ours is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(serial::uucp::LockDir)) {
        EXPECT_NE(entry.path().filename().string().rfind("LTMP.", 0), 0u) << entry.path();
    }
}

// The tests' locks go to a lock directory of their own, not the machine's,
// which the process that started the test (CTest) sees.
TEST_F(PortRefusalTest, LocksStayOutOfTheMachinesLockDirectory) {
    port = serial::Open(pty.slaveName());
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(Exists(LockPathOf(pty.slaveName())));
    const std::string machines = "/proc/" + std::to_string(getppid()) + "/root";
    ASSERT_TRUE(Exists(machines + serial::uucp::LockDir));
    // The machine's directory may hold a lock of that name someone else left.
    struct stat ours {};
    struct stat there {};
    ASSERT_EQ(stat(LockPathOf(pty.slaveName()).c_str(), &ours), 0);
    const bool same = stat((machines + LockPathOf(pty.slaveName())).c_str(), &there) == 0 &&
                      there.st_dev == ours.st_dev && there.st_ino == ours.st_ino;
    EXPECT_FALSE(same) << "run the test through tests/support/private-lock-dir";
}

// Terminals that are no serial line: refused as such before the lock is
// taken or any setting changed.
TEST_F(PortRefusalTest, TerminalsThatAreNoSerialLineAreLeftAsTheyAre) {
    for (const char* device :
         {"/dev/tty", "/dev/console", "/dev/ptmx", "/dev/pts/ptmx", "/dev/tty0", "/dev/tty1"}) {
        SCOPED_TRACE(device);
        if (!Exists(device)) {
            continue; // a machine without virtual consoles
        }
        termios before{};
        const int look = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const bool seen = look >= 0 && tcgetattr(look, &before) == 0;
        EXPECT_NE(Refusal(device, serial::OpenFault::NotSerial).find("不是串口设备"),
                  std::string::npos);
        EXPECT_FALSE(Exists(LockPathOf(device)));
        termios after{};
        if (seen && std::strcmp(device, "/dev/tty") != 0 && std::strcmp(device, "/dev/ptmx") != 0 &&
            std::strcmp(device, "/dev/pts/ptmx") != 0) {
            ASSERT_EQ(tcgetattr(look, &after), 0);
            EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
            EXPECT_EQ(after.c_cflag, before.c_cflag);
            EXPECT_EQ(after.c_lflag, before.c_lflag);
        }
        if (look >= 0) {
            close(look);
        }
    }
}

// A pty is a serial line for this program, unless it is the terminal the
// program runs in.
TEST_F(PortRefusalTest, TheControllingTerminalIsRefused) {
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int terminal = open(pty.slaveName().c_str(), O_RDWR | O_CLOEXEC);
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) {
            _exit(10);
        }
        int refused = 0;
        for (const std::string& device : {pty.slaveName(), std::string("/dev/tty")}) {
            serial::OpenFailure failure;
            const serial::Handle opened = serial::Open(device, &failure);
            refused += opened == nullptr && failure.fault == serial::OpenFault::NotSerial &&
                               !Exists(LockPathOf(device))
                           ? 1
                           : 0;
            serial::Close(opened);
        }
        _exit(refused);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "10: the child got no controlling terminal";
    port = serial::Open(pty.slaveName());
    EXPECT_NE(port, nullptr);
}

TEST(TerminalKindTest, OnlyLinesMayBeOpened) {
    const dev_t pts3 = makedev(136, 3);
    const struct {
        dev_t device;
        dev_t controlling;
        bool line;
    } cases[] = {
        {makedev(5, 0), 0, false},     // /dev/tty
        {makedev(5, 1), 0, false},     // /dev/console
        {makedev(5, 2), 0, false},     // /dev/ptmx
        {makedev(4, 0), 0, false},     // tty0
        {makedev(4, 63), 0, false},    // tty63
        {makedev(2, 0), 0, false},     // a BSD pty's master
        {makedev(128, 0), 0, false},   // a Unix98 pty's master
        {pts3, pts3, false},           // the controlling terminal
        {makedev(4, 64), 0, true},     // ttyS0
        {pts3, 0, true},               // /dev/pts/3
        {pts3, makedev(136, 4), true}, // another pty controls
        {makedev(188, 0), 0, true},    // ttyUSB0
        {makedev(166, 0), 0, true},    // ttyACM0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serial::MayBeSerialLine(c.device, c.controlling), c.line)
            << major(c.device) << ":" << minor(c.device);
    }
}

// A program started with standard output closed: the port must not become
// standard output, or what the program prints goes down the line.
TEST_F(PortRefusalTest, ThePortNeverTakesAStandardStreamsPlace) {
    // The slave stays open meanwhile, so that the master keeps what the probe wrote.
    const int keep = open(pty.slaveName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(keep, 0);
    for (const std::vector<int>& closed :
         {std::vector<int>{1}, std::vector<int>{1, 2}, std::vector<int>{0, 1, 2}}) {
        SCOPED_TRACE(closed.size());
        const pid_t child = fork();
        if (child == 0) {
            for (const int fd : closed) {
                close(fd);
            }
            execl(COMC_OPEN_PROBE, COMC_OPEN_PROBE, pty.slaveName().c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(pty.DrainMaster(), std::vector<std::uint8_t>{});
    }
    close(keep);
}

TEST(UucpLockTest, ParsesWhatSerialProgramsWrite) {
    using serial::uucp::ParsePid;
    const std::pair<std::string, long> cases[] = {
        {"      4242\n", 4242},
        {"4242", 4242},
        {"42 \n", 42},
        {"42\r\n", 42},
        {"42\n\n", 42},
        {"\t42\n", 42},
        {"  1234 minicom root\n", 1234},
        {"2147483647\n", INT_MAX},
        {BinaryPid(4242), 4242},
        {BinaryPid(12337), 12337}, // its bytes are "10\0\0"
        {"", 0},
        {"\n", 0},
        {" ", 0},
        {"0\n", 0},
        {"-1\n", 0},
        {"+5\n", 0},
        {"0x10\n", 0},
        {"12x\n", 0},
        {"2147483648\n", 0},
        {"99999999999999999999\n", 0},
        {BinaryPid(0), 0},
        {BinaryPid(-1), 0},
    };
    for (const auto& [content, pid] : cases) {
        EXPECT_EQ(ParsePid(content), pid) << '"' << content << '"';
    }
}

TEST(UucpLockTest, DirectoryWithoutRoomGoesOnWithoutLock) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const auto attempt = serial::uucp::Take(pty.slaveName(), "/proc/self");
    EXPECT_EQ(attempt.result, serial::uucp::Attempt::Unavailable);
}

// As an ordinary user: the cases root never meets.
class OrdinaryUserTest : public PortRefusalTest {
protected:
    void SetUp() override {
        PortRefusalTest::SetUp();
        // The pty belongs to root; let everyone open it for these cases.
        ASSERT_EQ(chmod(pty.slaveName().c_str(), 0666), 0);
    }
};

TEST_F(OrdinaryUserTest, NoPermissionNamesTheGroupAndTheCommand) {
    const group* dialout = getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    ASSERT_EQ(chown(pty.slaveName().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(pty.slaveName().c_str(), 0660), 0);
    const std::string whyNot = Probe(pty.slaveName(), true);
    EXPECT_NE(whyNot.find("无法打开 " + pty.slaveName() + "：没有访问权限"), std::string::npos)
        << whyNot;
    EXPECT_NE(whyNot.find("sudo usermod -aG dialout $USER"), std::string::npos) << whyNot;
    EXPECT_NE(whyNot.find("重新登录"), std::string::npos) << whyNot;
    EXPECT_NE(whyNot.find("Permission denied"), std::string::npos) << whyNot;
}

TEST_F(OrdinaryUserTest, RefusedOpenLeavesThePortOpenableOnceTheHolderLeaves) {
    // Another program holds the line with an advisory lock only.
    const int holder = open(pty.slaveName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string whyNot = Probe(pty.slaveName(), true);
    EXPECT_NE(whyNot.find("其他程序占用"), std::string::npos) << whyNot;
    close(holder);
    EXPECT_EQ(Probe(pty.slaveName(), true), "opened");
    EXPECT_EQ(Probe(pty.slaveName(), true), "opened");
}

} // namespace
} // namespace serialtest
