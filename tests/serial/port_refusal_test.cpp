// A refused open: the reason given, the UUCP lock files, and a device left
// exactly as it was found, also for an ordinary user.
#include "comc/form1_text.h"
#include "serial/posix/uucp_lock.h"
#include "serial/unit_port.h"
#include "tests/support/pty_pair.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs the probe, as an ordinary user when `asNobody`; its first line.
std::string Probe(const std::string& device, bool asNobody) {
    std::string command = asNobody ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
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
    char file[] = "/tmp/comc-plain-XXXXXX";
    const int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    close(fd);
    Refusal(file, serial::OpenFault::NotSerial);
    unlink(file);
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

TEST_F(PortRefusalTest, LockThatNamesNoProcessIsLeftAlone) {
    const std::string lock = LockPathOf(pty.slaveName());
    for (const std::string content : {"", "garbage\n", "12x\n", "-5\n"}) {
        SCOPED_TRACE(content);
        WriteFile(lock, content);
        Refusal(pty.slaveName(), serial::OpenFault::InUse);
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
    Refusal(pty.slaveName(), serial::OpenFault::InUse);
    EXPECT_EQ(ReadFile(victim), "keep\n");
    char target[256] = {};
    EXPECT_GT(readlink(lock.c_str(), target, sizeof target), 0);
    unlink(victim);
}

TEST_F(PortRefusalTest, StaleLockIsTakenOver) {
    const std::string lock = LockPathOf(pty.slaveName());
    WriteFile(lock, "  " + std::to_string(DeadPid()) + "\n");
    port = serial::Open(pty.slaveName());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(serial::uucp::ParsePid(ReadFile(lock)), getpid());
    serial::Close(port);
    port = nullptr;
    EXPECT_FALSE(Exists(lock));
}

TEST(UucpLockTest, ParsesProcessIdStrictly) {
    using serial::uucp::ParsePid;
    EXPECT_EQ(ParsePid("      4242\n"), 4242);
    EXPECT_EQ(ParsePid("4242"), 4242);
    for (const char* bad : {"", "\n", " ", "42 \n", "42\n\n", "0x10\n", "+5\n", "4242\nx",
                            "99999999999999999999\n", "\t42\n"}) {
        EXPECT_EQ(ParsePid(bad), 0) << '"' << bad << '"';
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
