// A pseudo-terminal pair for the port tests: the port layer opens the slave
// by name, the test plays the remote unit on the master.
#pragma once

#include "serial/port.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace serialtest {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    const std::string& slaveName() const { return slaveName_; }

    // Hangs up the slave side, as an unplugged device does.
    void CloseMaster();

    bool WriteMaster(const std::vector<std::uint8_t>& bytes);
    // Collects exactly `count` bytes from the master, or what came before the
    // hang guard gave up.
    std::vector<std::uint8_t> ReadMaster(std::size_t count);
    // Bytes the master has waiting without blocking.
    std::vector<std::uint8_t> DrainMaster();

private:
    int master_ = -1;
    std::string slaveName_;
};

// Polls `done` until it holds; false only when the generous hang guard runs
// out (a broken build must fail, not hang).
bool WaitFor(const std::function<bool()>& done);

// Bytes waiting on `port` as the status query reports them (0 on failure).
std::uint32_t Waiting(serial::Handle port);

// Open file descriptors of this process.
int OpenFdCount();

// Opens the slave side and applies the unit's line settings, as the panel does.
serial::Handle OpenForUnit(const std::string& device);

// One pty pair and the port opened on it, both released after each test.
class PtyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }
    void TearDown() override {
        serial::Close(port);
        port = nullptr;
    }

    PtyPair pty;
    serial::Handle port = nullptr;
    serial::Overlapped overlapped{};
};

} // namespace serialtest
