// The real main window when the port's device is pulled out while open and
// plugged in again: a link to a pty that vanishes (its far end closed, the
// link removed) and comes back with a new pty behind the same name.
#include "comc/form1_layout.h"
#include "comc/reply_text.h"
#include "tests/form/form_fixture.h"
#include "tests/form/holder_process.h"
#include "tests/support/replug_line.h"

#include <QString>
#include <QTest>

#include <string>
#include <vector>

namespace {

using formtest::FormTest;
using formtest::kClose;
using formtest::kOpen;
using serialtest::PtyPair;
using serialtest::ReplugLine;

const std::string kNoReply = "返回值:";
const std::string kLost = form1::PortLostText;
const std::string kBack = form1::PortBackText;

void Tick() {
    Form1->Timer1Timer(Form1->Timer1);
}

class FormUnplugTest : public FormTest {
protected:
    ReplugLine device;
    PtyPair other;

    // COM1 is the adapter that comes and goes, COM2 a line that stays.
    void StartPanelOnAdapter() {
        ASSERT_TRUE(device.ok());
        ASSERT_TRUE(other.ok());
        StartPanel("[PORT]\nCOM1=" + device.path() + "\nCOM2=" + other.slaveName() + "\n");
    }

    // The state the user sees, all of it.
    static void ExpectShown(const std::string& button, const std::string& state, bool listEnabled) {
        EXPECT_EQ(Form1->Button1->Caption(), button);
        EXPECT_EQ(Form1->Label3->Caption(), state);
        EXPECT_EQ(Form1->ComboBox1->Enabled(), listEnabled);
    }

    static void ExpectLost() {
        EXPECT_EQ(Form1->PortHandle, nullptr);
        EXPECT_TRUE(Form1->PortLost());
        ExpectShown(kClose, kLost, false);
        EXPECT_TRUE(Form1->Timer1->Enabled()) << "it watches for the device";
    }
};

// How the panel first meets the vanished device.
struct Discovery {
    const char* name;
    bool byKeyClick; // else by a tick
};

void PrintTo(const Discovery& d, std::ostream* os) {
    *os << d.name;
}

const Discovery kDiscoveries[] = {
    {"Tick", false},
    {"KeyClick", true},
};

class FormUnplugDiscoveryTest : public FormUnplugTest,
                                public ::testing::WithParamInterface<Discovery> {};

TEST_P(FormUnplugDiscoveryTest, ThePortIsLetGoShownLostAndReopenedWhenTheDeviceIsBack) {
    StartPanelOnAdapter();
    const int fdsClosed = serialtest::OpenFdCount();
    OpenPort();
    ExpectShown(kClose, "", false);
    device.line().WriteMaster({0x42});
    ASSERT_TRUE(serialtest::WaitFor([] { return serialtest::Waiting(Form1->PortHandle) == 1; }));
    Tick();
    ASSERT_EQ(Form1->Label1->Caption(), kNoReply + "42");

    device.Unplug();
    const QString box = DismissModalDuring([] {
        if (GetParam().byKeyClick) {
            ClickKey(7);
        } else {
            Tick();
        }
    });
    EXPECT_TRUE(box.isEmpty()) << "no box gets in the way: " << box.toStdString();
    ExpectLost();
    EXPECT_EQ(serialtest::OpenFdCount(), fdsClosed - 1) << "the port is let go (and the far end)";
    EXPECT_EQ(Form1->Label1->Caption(), kNoReply + "42");

    // While it is gone nothing is taken: clicks, ticks and clicks again.
    for (int i = 0; i < 3; ++i) {
        ClickKey(5);
        Tick();
        ExpectLost();
    }

    // Back under its name: the next tick opens it, as it was opened.
    ASSERT_TRUE(device.Plug());
    Tick();
    ASSERT_NE(Form1->PortHandle, nullptr);
    EXPECT_FALSE(Form1->PortLost());
    ExpectShown(kClose, kBack, false);
    serial::LineSettings dcb;
    ASSERT_TRUE(serial::GetLineSettings(Form1->PortHandle, dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_TRUE(device.line().DrainMaster().empty()) << "a click made while gone went out later";

    ClickKey(5);
    EXPECT_EQ(device.line().ReadMaster(1), std::vector<std::uint8_t>{0x45});
    device.line().WriteMaster({0x24});
    ASSERT_TRUE(serialtest::WaitFor([] { return serialtest::Waiting(Form1->PortHandle) == 1; }));
    Tick();
    EXPECT_EQ(Form1->Label1->Caption(), kNoReply + "24");

    Click(Form1->Button1);
    EXPECT_EQ(Form1->PortHandle, nullptr);
    ExpectShown(kOpen, "", true);
}

INSTANTIATE_TEST_SUITE_P(FirstMet, FormUnplugDiscoveryTest, ::testing::ValuesIn(kDiscoveries),
                         [](const ::testing::TestParamInfo<Discovery>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FormUnplugTest, CloseWhileWaitingGivesUpAndAnotherPortOpens) {
    StartPanelOnAdapter();
    OpenPort();
    device.Unplug();
    Tick();
    ExpectLost();

    Click(Form1->Button1); // "关闭"
    EXPECT_EQ(Form1->PortHandle, nullptr);
    EXPECT_FALSE(Form1->PortLost());
    ExpectShown(kOpen, "", true);

    // The device coming back now opens nothing.
    ASSERT_TRUE(device.Plug());
    for (int i = 0; i < 3; ++i) {
        Tick();
        EXPECT_EQ(Form1->PortHandle, nullptr);
        ExpectShown(kOpen, "", true);
    }
    ClickKey(5);
    EXPECT_TRUE(device.line().DrainMaster().empty());

    ChoosePort(1);
    OpenPort();
    ClickKey(5);
    EXPECT_EQ(other.ReadMaster(1), std::vector<std::uint8_t>{0x45});
}

TEST_F(FormUnplugTest, ADeviceBackButHeldElsewhereIsWaitedForWithoutABox) {
    StartPanelOnAdapter();
    OpenPort();
    device.Unplug();
    Tick();
    ExpectLost();

    ASSERT_TRUE(device.Plug());
    formtest::HolderProcess holder(device.path());
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.FirstLine(), "held");
    const QString box = DismissModalDuring([] {
        for (int i = 0; i < 3; ++i) {
            Tick();
        }
    });
    EXPECT_TRUE(box.isEmpty()) << box.toStdString();
    ExpectLost();

    ASSERT_TRUE(holder.Stop(0));
    Tick();
    ASSERT_NE(Form1->PortHandle, nullptr);
    ExpectShown(kClose, kBack, false);
    ClickKey(5);
    EXPECT_EQ(device.line().ReadMaster(1), std::vector<std::uint8_t>{0x45});
}

TEST_F(FormUnplugTest, TheRunningTimerReopensThePortByItself) {
    StartPanelOnAdapter();
    OpenPort();
    device.Unplug();
    Form1->Timer1->SetInterval(1);
    EXPECT_TRUE(QTest::qWaitFor([] { return Form1->PortLost(); }, 20000));
    ASSERT_TRUE(device.Plug());
    EXPECT_TRUE(QTest::qWaitFor([] { return Form1->PortHandle != nullptr; }, 20000));
    Form1->Timer1->SetInterval(1000);
    ExpectShown(kClose, kBack, false);
    ClickKey(5);
    EXPECT_EQ(device.line().ReadMaster(1), std::vector<std::uint8_t>{0x45});
}

} // namespace
