// The device goes away while open: everything stays quiet, nothing blocks.
#include "tests/support/pty_pair.h"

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

} // namespace
} // namespace serialtest
