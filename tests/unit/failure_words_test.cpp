// The causes of a failed open, worded by the one table in English (comc-send,
// comcd) and in the window's Chinese: every cause is told apart in both, and
// the details are filled in as they are.
#include "comc/form1_text.h"
#include "serial/failure_english.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using serial::OpenFault;

serial::OpenFailure Failure(OpenFault fault) {
    serial::OpenFailure failure;
    failure.fault = fault;
    failure.device = "/dev/ttyUSB0";
    return failure;
}

TEST(FailureWords, EveryCauseHasItsOwnTextInBothLanguages) {
    const std::vector<OpenFault> causes = {
        OpenFault::Missing,   OpenFault::NoAccess,    OpenFault::InUse,
        OpenFault::NotSerial, OpenFault::LineRefused, OpenFault::LockUnreadable,
        OpenFault::LinkLoop,  OpenFault::NameTooLong, OpenFault::Other,
    };
    std::set<std::string> english;
    std::set<std::string> chinese;
    for (const OpenFault cause : causes) {
        english.insert(serial::EnglishOpenFailure(Failure(cause)));
        chinese.insert(form1::OpenFailureText(Failure(cause)));
    }
    EXPECT_EQ(english.size(), causes.size());
    EXPECT_EQ(chinese.size(), causes.size());
    EXPECT_EQ(serial::EnglishOpenFailure(Failure(OpenFault::None)),
              serial::EnglishOpenFailure(Failure(OpenFault::Other)));
}

TEST(FailureWords, DetailsAreFilledInAsTheyAre) {
    struct Case {
        serial::OpenFailure failure;
        std::string english;
        std::string chinese;
    };
    serial::OpenFailure group = Failure(OpenFault::NoAccess);
    group.group = "dialout";
    serial::OpenFailure held = Failure(OpenFault::InUse);
    held.holderPid = 4242;
    serial::OpenFailure named = held;
    named.holderProgram = "minicom";
    serial::OpenFailure lock = Failure(OpenFault::LockUnreadable);
    // Braces in what is filled in are not slots.
    lock.lockFile = "/run/lock/{group}{pid}";
    serial::OpenFailure system = Failure(OpenFault::Missing);
    system.message = "No such file or directory";
    const Case cases[] = {
        {group,
         "permission denied; the device belongs to group dialout: run sudo usermod -aG dialout "
         "$USER, then log in again",
         "无法打开 /dev/ttyUSB0：没有访问权限。该设备属于 dialout 组，执行 sudo usermod -aG "
         "dialout "
         "$USER 加入该组，然后重新登录。"},
        // Where no lock file names the holder (always so on Windows), the one
        // holder a user of this package is likely to have running is named.
        {Failure(OpenFault::InUse),
         "another program holds it (comcd running as a service, for one: stop it first, or use "
         "another port)",
         "无法打开 /dev/ttyUSB0：设备正被其他程序占用（例如作为服务运行的 "
         "comcd：先停止它，或换一个端口）。"},
        {held, "another program holds it (process 4242)",
         "无法打开 /dev/ttyUSB0：设备正被其他程序占用（进程 4242）。"},
        {named, "another program holds it (minicom, process 4242)",
         "无法打开 /dev/ttyUSB0：设备正被其他程序占用（minicom，进程 4242）。"},
        {lock,
         "the lock file /run/lock/{group}{pid} names no process that can be made out; if no "
         "program uses the port, remove it",
         "无法打开 /dev/ttyUSB0：锁文件 /run/lock/{group}{pid} "
         "的内容无法识别，不知道是哪个程序占用了端口。如果确实没有程序在使用该端口，可以删除这个文"
         "件。"},
        {system,
         "no such device; a USB serial adapter may have been unplugged (system: No such file or "
         "directory)",
         "无法打开 /dev/ttyUSB0：设备不存在。如果是 USB 串口适配器，可能已被拔出。（系统信息：No "
         "such file or directory）"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serial::EnglishOpenFailure(c.failure), c.english);
        EXPECT_EQ(form1::OpenFailureText(c.failure), c.chinese);
    }
}

} // namespace
