// The device goes away while open: nothing blocks, the first call that meets
// it says the device is gone, and the name is known again when it comes back.
#include "serial/device_return.h"
#include "serial/posix/uucp_lock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/replug_line.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace serialtest {
namespace {

using PortFaultTest = PtyTest;

TEST_F(PortFaultTest, OtherSideClosedFailsStatusAndNeverBlocks) {
    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    serial::Status status;
    ASSERT_TRUE(serial::ClearError(port, status));

    pty.CloseMaster();

    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_FALSE(serial::ClearError(port, status));
        EXPECT_EQ(status.cbInQue, 0u);
        std::uint8_t buffer[1024];
        std::uint32_t got = 99;
        serial::Read(port, buffer, sizeof buffer, got, overlapped);
        EXPECT_EQ(got, 0u);
        const std::uint8_t byte = 0x45;
        std::uint32_t written = 99;
        serial::Write(port, &byte, 1, written, overlapped);
        EXPECT_EQ(written, 0u);
    }
    serial::Close(port);
    port = nullptr;
}

TEST_F(PortFaultTest, AnotherPortOpensAfterAVanishedOne) {
    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    pty.CloseMaster();
    serial::Close(port);
    port = nullptr;

    PtyPair other;
    ASSERT_TRUE(other.ok());
    port = OpenForUnit(other.slaveName());
    ASSERT_NE(port, nullptr);
    const std::uint8_t byte = 0x05;
    std::uint32_t written = 0;
    EXPECT_TRUE(serial::Write(port, &byte, 1, written, overlapped));
    EXPECT_EQ(other.ReadMaster(1), std::vector<std::uint8_t>{0x05});
}

// One way a caller meets the device: the call succeeds while it is there.
using PortCall = bool (*)(serial::Handle, serial::Overlapped&);

struct LossCase {
    const char* name;
    PortCall call;
    long code; // what the loss reports: 0 for a hang-up without an error
};

void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

const LossCase kLossCases[] = {
    {"StatusQuery",
     [](serial::Handle port, serial::Overlapped&) {
         serial::Status status;
         return serial::ClearError(port, status);
     },
     0},
    {"Read",
     [](serial::Handle port, serial::Overlapped& overlapped) {
         std::uint8_t buffer[1024];
         std::uint32_t got = 0;
         return serial::Read(port, buffer, sizeof buffer, got, overlapped);
     },
     0},
    {"Write",
     [](serial::Handle port, serial::Overlapped& overlapped) {
         const std::uint8_t byte = 0x45;
         std::uint32_t written = 0;
         return serial::Write(port, &byte, 1, written, overlapped);
     },
     EIO},
};

class PortLossTest : public PtyTest, public ::testing::WithParamInterface<LossCase> {};

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

TEST_P(PortLossTest, TheFirstCallAfterTheFarEndWentSaysTheDeviceIsGone) {
    const LossCase& c = GetParam();
    const int fdsBefore = OpenFdCount();
    port = OpenForUnit(pty.slaveName());
    ASSERT_NE(port, nullptr);
    // Named while the device is there: the name goes with it.
    const std::string lock =
        std::string(serial::uucp::LockDir) + "/" + serial::uucp::LockName(pty.slaveName());
    const bool locked = Exists(lock);
    // Present, with nothing waiting and after a byte each way: never gone.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(c.call(port, overlapped));
        pty.DrainMaster();
        EXPECT_FALSE(serial::DeviceGone(port));
        ASSERT_TRUE(pty.WriteMaster({0x42}));
    }

    pty.CloseMaster();

    EXPECT_FALSE(c.call(port, overlapped));
    serial::PortLoss loss;
    ASSERT_TRUE(serial::DeviceGone(port, &loss));
    EXPECT_EQ(loss.code, c.code);
    EXPECT_EQ(loss.message, c.code != 0 ? std::strerror(static_cast<int>(c.code)) : "");
    // Gone for good: every call fails, and the first loss is what is reported.
    for (const LossCase& other : kLossCases) {
        EXPECT_FALSE(other.call(port, overlapped)) << other.name;
        serial::PortLoss later;
        EXPECT_TRUE(serial::DeviceGone(port, &later));
        EXPECT_EQ(later.code, c.code);
    }
    serial::Close(port);
    port = nullptr;
    EXPECT_EQ(OpenFdCount(), fdsBefore - 1) << "all but the far end's, which went first";
    if (locked) {
        EXPECT_FALSE(Exists(lock)) << "our lock file is left";
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, PortLossTest, ::testing::ValuesIn(kLossCases),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PortLossNullTest, ANullPortIsNeverGone) {
    serial::PortLoss loss;
    loss.code = 7;
    EXPECT_FALSE(serial::DeviceGone(nullptr, &loss));
    EXPECT_EQ(loss.code, 7);
}

TEST(DeviceReturnTest, TheSameNameIsKnownAgainOnceItOpensADeviceAgain) {
    ReplugLine device;
    ASSERT_TRUE(device.ok());
    const serial::KnownDevice known = serial::KnowDevice(device.path());
    EXPECT_EQ(known.device, device.path());
    EXPECT_EQ(known.identity, "") << "a pty has no adapter behind it";
    EXPECT_TRUE(serial::DeviceReturned(known));
    serial::Handle port = OpenForUnit(device.path());
    ASSERT_NE(port, nullptr);

    device.Unplug();
    serial::Status status;
    EXPECT_FALSE(serial::ClearError(port, status));
    EXPECT_TRUE(serial::DeviceGone(port));
    serial::Close(port);
    EXPECT_FALSE(serial::DeviceReturned(known));

    ASSERT_TRUE(device.Plug());
    EXPECT_TRUE(serial::DeviceReturned(known));
    port = OpenForUnit(device.path());
    ASSERT_NE(port, nullptr);
    const std::uint8_t byte = 0x45;
    std::uint32_t written = 0;
    serial::Overlapped overlapped{};
    EXPECT_TRUE(serial::Write(port, &byte, 1, written, overlapped));
    EXPECT_EQ(device.line().ReadMaster(1), std::vector<std::uint8_t>{0x45});
    EXPECT_FALSE(serial::DeviceGone(port));
    serial::Close(port);
}

} // namespace
} // namespace serialtest
