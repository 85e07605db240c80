// The modem lines while the unit's port is open: its line has DTR and RTS
// off, and a serial driver raises both as its device opens, so the port
// layer drops them and never raises either.
#include "modem_line_recorder.h"
#include "tests/support/pty_pair.h"

#include <algorithm>
#include <sys/ioctl.h>

namespace serialtest {
namespace {

using ModemLineTest = PtyTest;

bool Raises(const ModemLineRequest& r, int line) {
    return (r.request == TIOCMBIS || r.request == TIOCMSET) && (r.lines & line) != 0;
}

bool Drops(const ModemLineRequest& r, int line) {
    return (r.request == TIOCMBIC && (r.lines & line) != 0) ||
           (r.request == TIOCMSET && (r.lines & line) == 0);
}

TEST_F(ModemLineTest, OpeningForTheUnitDropsDtrAndRtsAndRaisesNeither) {
    std::vector<ModemLineRequest> requests;
    {
        const ModemLineRecording recording;
        port = OpenForUnit(pty.slaveName());
        requests = recording.requests();
    }
    ASSERT_NE(port, nullptr);
    std::string asked;
    for (const ModemLineRequest& r : requests) {
        asked += (asked.empty() ? "" : ", ") + Describe(r);
    }
    for (const auto& [line, name] : {std::pair{TIOCM_DTR, "DTR"}, std::pair{TIOCM_RTS, "RTS"}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(
            std::none_of(requests.begin(), requests.end(),
                         [line = line](const ModemLineRequest& r) { return Raises(r, line); }))
            << "asked for: " << asked;
        EXPECT_TRUE(
            std::any_of(requests.begin(), requests.end(),
                        [line = line](const ModemLineRequest& r) { return Drops(r, line); }))
            << "asked for: " << asked;
    }
}

} // namespace
} // namespace serialtest
