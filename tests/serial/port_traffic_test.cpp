// Bytes out, bytes waiting, bounded reads, and writes that never wait.
#include "tests/support/pty_pair.h"

#include <numeric>

namespace serialtest {
namespace {

class PortTrafficTest : public PtyTest {
protected:
    void SetUp() override {
        PtyTest::SetUp();
        port = OpenForUnit(pty.slaveName());
        ASSERT_NE(port, nullptr);
    }

    std::vector<std::uint8_t> ReadPort(std::uint32_t count) {
        std::vector<std::uint8_t> buffer(count);
        std::uint32_t got = 0;
        EXPECT_TRUE(serial::Read(port, buffer.data(), count, got, overlapped));
        EXPECT_EQ(overlapped.Internal, 0u);
        EXPECT_EQ(overlapped.InternalHigh, got);
        buffer.resize(got);
        return buffer;
    }
};

std::vector<std::uint8_t> Pattern(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    return bytes;
}

TEST_F(PortTrafficTest, OneByteWrittenArrives) {
    const std::uint8_t byte = 0x45;
    std::uint32_t written = 0;
    EXPECT_TRUE(serial::Write(port, &byte, 1, written, overlapped));
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(overlapped.Internal, 0u);
    EXPECT_EQ(overlapped.InternalHigh, 1u);
    EXPECT_EQ(pty.ReadMaster(1), std::vector<std::uint8_t>{0x45});
}

TEST_F(PortTrafficTest, BytesWaitingAreCounted) {
    serial::Status status;
    ASSERT_TRUE(serial::ClearError(port, status));
    EXPECT_EQ(status.cbInQue, 0u);
    EXPECT_EQ(status.Errors, 0u);
    ASSERT_TRUE(pty.WriteMaster({0x01, 0x02, 0x03}));
    ASSERT_TRUE(WaitFor([&] { return Waiting(port) == 3; }));
    EXPECT_EQ(ReadPort(1024), (std::vector<std::uint8_t>{0x01, 0x02, 0x03}));
    EXPECT_EQ(Waiting(port), 0u);
}

TEST_F(PortTrafficTest, NothingWaitingReadsNothingAtOnce) {
    EXPECT_TRUE(ReadPort(1024).empty());
    EXPECT_TRUE(ReadPort(0).empty());
}

TEST_F(PortTrafficTest, ReadsTakeAtMostTheInputQueueSize) {
    const std::vector<std::uint8_t> sent = Pattern(3000);
    ASSERT_TRUE(pty.WriteMaster(sent));
    ASSERT_TRUE(WaitFor([&] { return Waiting(port) == 3000; }));
    std::vector<std::uint8_t> received;
    for (const std::uint32_t expected : {1024u, 1024u, 952u}) {
        // Ask for more than the cap: the queue size set at open bounds it.
        const std::vector<std::uint8_t> chunk = ReadPort(4096);
        EXPECT_EQ(chunk.size(), expected);
        received.insert(received.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(received, sent);
    EXPECT_EQ(Waiting(port), 0u);
}

TEST_F(PortTrafficTest, EveryByteValuePassesUnchangedBothWays) {
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);

    ASSERT_TRUE(pty.WriteMaster(all));
    ASSERT_TRUE(WaitFor([&] { return Waiting(port) == 256; }));
    EXPECT_EQ(ReadPort(1024), all);

    std::uint32_t written = 0;
    EXPECT_TRUE(serial::Write(port, all.data(), 256, written, overlapped));
    EXPECT_EQ(written, 256u);
    EXPECT_EQ(pty.ReadMaster(256), all);
}

TEST_F(PortTrafficTest, ReplyXoffDoesNotStopOutput) {
    ASSERT_TRUE(pty.WriteMaster({0x13}));
    ASSERT_TRUE(WaitFor([&] { return Waiting(port) == 1; }));
    const std::uint8_t byte = 0x40;
    std::uint32_t written = 0;
    EXPECT_TRUE(serial::Write(port, &byte, 1, written, overlapped));
    EXPECT_EQ(pty.ReadMaster(1), std::vector<std::uint8_t>{0x40});
    ASSERT_TRUE(pty.WriteMaster({0x11}));
    ASSERT_TRUE(WaitFor([&] { return Waiting(port) == 2; }));
    EXPECT_EQ(ReadPort(1024), (std::vector<std::uint8_t>{0x13, 0x11}));
}

TEST_F(PortTrafficTest, WriteToAFullLineDropsInsteadOfWaiting) {
    // Nobody reads the other side, so the line fills up until it takes
    // nothing; each of those writes returns at once.
    const std::vector<std::uint8_t> block(4096, 0x55);
    std::uint32_t written = 1;
    for (int attempt = 0; written != 0 && attempt < 100000; ++attempt) {
        ASSERT_TRUE(serial::Write(port, block.data(), block.size(), written, overlapped));
    }
    ASSERT_EQ(written, 0u) << "the line never filled";
    EXPECT_EQ(overlapped.Internal, 0u);
    EXPECT_EQ(overlapped.InternalHigh, 0u);
    // Once drained, the line takes bytes again.
    EXPECT_FALSE(pty.DrainMaster().empty());
    const std::uint8_t byte = 0x45;
    ASSERT_TRUE(WaitFor([&] {
        pty.DrainMaster();
        std::uint32_t n = 0;
        return serial::Write(port, &byte, 1, n, overlapped) && n == 1;
    }));
}

TEST(PortNullTest, NoPortFailsQuietly) {
    serial::Status status;
    status.cbInQue = 7;
    EXPECT_FALSE(serial::ClearError(nullptr, status));
    EXPECT_EQ(status.cbInQue, 0u);
    serial::Overlapped overlapped{};
    const std::uint8_t byte = 0x45;
    std::uint32_t count = 9;
    EXPECT_FALSE(serial::Write(nullptr, &byte, 1, count, overlapped));
    EXPECT_EQ(count, 0u);
    std::uint8_t buffer[4];
    count = 9;
    EXPECT_FALSE(serial::Read(nullptr, buffer, sizeof buffer, count, overlapped));
    EXPECT_EQ(count, 0u);
    // The record is the last real operation's, as on Windows.
    EXPECT_EQ(overlapped.Internal, 0u);
    EXPECT_EQ(overlapped.InternalHigh, 0u);
}

} // namespace
} // namespace serialtest
