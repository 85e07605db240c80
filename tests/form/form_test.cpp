// The real main window on Qt's offscreen platform, talking to a pty.
#include "tests/form/form_fixture.h"
#include "ui/qt/native.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTest>

#include <termios.h>

#include "serial/system_ports.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using serialtest::PtyPair;

using formtest::FormTest;
using formtest::kClose;
using formtest::kOpen;

TEST_F(FormTest, StartsClosedWithTheDesignedWindowAndControls) {
    StartPanel();
    EXPECT_EQ(Form1->ClientWidth(), 382);
    EXPECT_EQ(Form1->ClientHeight(), 507);
    EXPECT_EQ(Form1->Left(), 251);
    EXPECT_EQ(Form1->Top(), 129);
    EXPECT_FALSE(Form1->Caption().empty());

    QWidget* window = ui::qt::Widget(*Form1);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->font().pixelSize(), 12);
    // The Song face the README's set-up installs stands in for 宋体; a family
    // list that named nothing present would fall back to a Latin face.
    EXPECT_TRUE(QFontInfo(window->font()).family().startsWith("AR PL UMing"))
        << QFontInfo(window->font()).family().toStdString();

    struct Fixed {
        ui::TControl* control;
        int left, top, width, height;
        std::string caption;
    };
    const Fixed fixed[] = {
        {Form1->RadioGroup1, 24, 8, 337, 33, "工作模式"},
        {Form1->ComboBox1, 56, 472, 57, 20, "COM1"},
        {Form1->Button1, 120, 472, 57, 25, kOpen},
        {Form1->Label2, 8, 480, -1, -1, "通信口:"},
        {Form1->Label1, 288, 480, -1, -1, "返回值:"},
        {Form1->Label3, 184, 480, -1, -1, ""},
    };
    for (const Fixed& f : fixed) {
        SCOPED_TRACE(f.caption);
        EXPECT_EQ(f.control->Left(), f.left);
        EXPECT_EQ(f.control->Top(), f.top);
        if (f.width > 0) {
            EXPECT_EQ(f.control->Width(), f.width);
            EXPECT_EQ(f.control->Height(), f.height);
        }
        EXPECT_EQ(f.control->Caption(), f.caption);
        EXPECT_TRUE(f.control->Enabled());
    }

    EXPECT_EQ(Form1->RadioGroup1->ItemIndex(), 1);
    EXPECT_EQ(Form1->RadioGroup1->ItemCount(), 2);
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 0);
    // The system's own ports follow the eight.
    ASSERT_GE(Form1->ComboBox1->ItemCount(), 8);
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(Form1->ComboBox1->Item(n), "COM" + std::to_string(n + 1));
    }
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(Form1->Timer1->Interval(), 1000);
    EXPECT_EQ(Form1->PortHandle, nullptr);
}

// Whatever face stands in for the Song font and whatever style draws the
// box, the closed port list shows each of COM1 to COM8 whole in its 57 pixels.
TEST_F(FormTest, ThePortListShowsEachOfTheEightWholeInAnyFontAndStyle) {
    StartPanel();
    auto* combo = qobject_cast<QComboBox*>(ui::qt::Widget(*Form1->ComboBox1));
    ASSERT_NE(combo, nullptr);
    const QString appStyle = QApplication::style()->name();
    // The Song face, a Hei face standing in where there is none, and Latin
    // faces where there is no Chinese face at all.
    const char* faces[] = {"AR PL UMing CN", "WenQuanYi Micro Hei", "DejaVu Sans", "DejaVu Serif",
                           "DejaVu Sans Mono"};
    // Qt's own styles and GNOME's, which the test dependencies install.
    EXPECT_TRUE(QStyleFactory::keys().contains("Adwaita", Qt::CaseInsensitive))
        << QStyleFactory::keys().join(", ").toStdString();
    for (const QString& styleName : QStyleFactory::keys()) {
        QApplication::setStyle(QStyleFactory::create(styleName));
        for (const char* face : faces) {
            Form1->SetFont(
                ui::TFont{face, -12, ui::GB2312_CHARSET, ui::clWindowText, false, false});
            EXPECT_EQ(QFontInfo(ui::qt::Widget(*Form1)->font()).family(), face);
            for (int n = 0; n < 8; ++n) {
                combo->setCurrentIndex(n);
                SCOPED_TRACE(styleName.toStdString() + ", " + face + ", " +
                             combo->currentText().toStdString());
                QStyleOptionComboBox option;
                option.initFrom(combo);
                option.frame = combo->hasFrame();
                const int room = combo->style()
                                     ->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, combo)
                                     .width() -
                                 2;
                EXPECT_LE(QFontMetrics(combo->font()).horizontalAdvance(combo->currentText()),
                          room);
                EXPECT_GE(combo->font().pixelSize(), 8);
                EXPECT_EQ(Form1->ComboBox1->Width(), 57);
                EXPECT_EQ(Form1->ComboBox1->Height(), 20);
            }
        }
    }
    // The Song face fits at the form's own size.
    QApplication::setStyle(QStyleFactory::create(appStyle));
    Form1->SetFont(
        ui::TFont{"AR PL UMing CN", -12, ui::GB2312_CHARSET, ui::clWindowText, false, false});
    combo->setCurrentIndex(7);
    EXPECT_EQ(combo->font().pixelSize(), 12);
}

TEST_F(FormTest, KeyPadStandsInThreeBlocksWithCaptionsFromTheFile) {
    StartPanel("[key]\n KEY0 = 电源\nKEY7=\nKEY07=never\nKEY33=\"末键\"\nKEY34=ignored\n"
               "[OTHER]\nKEY1=wrong\n");
    struct Expected {
        int key, left, top;
        std::string caption;
    };
    const Expected keys[] = {
        {0, 24, 56, "电源"},  {1, 115, 56, "1"},    {3, 297, 56, "3"},
        {7, 297, 89, ""},     {15, 297, 155, "15"}, {16, 24, 204, "16"},
        {31, 297, 303, "31"}, {32, 24, 352, "32"},  {33, 115, 352, "末键"},
    };
    for (const Expected& e : keys) {
        SCOPED_TRACE(e.key);
        ui::TButton* key = KeyButtons[static_cast<std::size_t>(e.key)];
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->Tag(), e.key);
        EXPECT_EQ(key->Left(), e.left);
        EXPECT_EQ(key->Top(), e.top);
        EXPECT_EQ(key->Width(), 75);
        EXPECT_EQ(key->Height(), 25);
        EXPECT_EQ(key->Caption(), e.caption);
        EXPECT_EQ(key->Parent(), Form1);
    }
}

TEST_F(FormTest, TabOrderRunsThroughFixedControlsThenKeysInOrder) {
    StartPanel();
    std::vector<QWidget*> expected;
    auto radios = ui::qt::Widget(*Form1->RadioGroup1)->findChildren<QRadioButton*>();
    expected.push_back(radios[0]);
    expected.push_back(radios[1]);
    expected.push_back(ui::qt::Widget(*Form1->ComboBox1));
    expected.push_back(ui::qt::Widget(*Form1->Button1));
    for (ui::TButton* key : KeyButtons) {
        expected.push_back(ui::qt::Widget(*key));
    }
    // Walk the focus chain from the first radio button, keeping focusable widgets.
    std::vector<QWidget*> chain{expected.front()};
    for (QWidget* w = expected.front()->nextInFocusChain(); w != expected.front();
         w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) {
            chain.push_back(w);
        }
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(FormTest, OpeningLocksTheListConfiguresTheLineAndStartsThePoll) {
    StartPanel();
    OpenPort();
    EXPECT_EQ(Form1->Button1->Caption(), kClose);
    EXPECT_FALSE(Form1->ComboBox1->Enabled());
    EXPECT_TRUE(Form1->Timer1->Enabled());

    termios t{};
    ASSERT_EQ(tcgetattr(line.master(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    Click(Form1->Button1);
    EXPECT_EQ(Form1->PortHandle, nullptr);
    EXPECT_EQ(Form1->Button1->Caption(), kOpen);
    EXPECT_TRUE(Form1->ComboBox1->Enabled());
    EXPECT_TRUE(Form1->Timer1->Enabled()) << "closing leaves the poll running";

    OpenPort();
    EXPECT_EQ(Form1->Button1->Caption(), kClose);
}

TEST_F(FormTest, EachKeyClickSendsOneCommandByteForTheCurrentMode) {
    StartPanel();
    OpenPort();
    struct Case {
        int mode, key;
        std::uint8_t byte;
    };
    const Case cases[] = {{1, 5, 0x45},  {0, 5, 0x05}, {0, 33, 0x21},
                          {1, 33, 0x61}, {1, 0, 0x40}, {0, 0, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ChooseMode(c.mode);
        EXPECT_TRUE(line.DrainMaster().empty()) << "changing mode sends nothing";
        ClickKey(c.key);
        EXPECT_EQ(line.ReadMaster(1), std::vector<std::uint8_t>{c.byte});
    }
    ClickKey(2);
    ClickKey(3);
    EXPECT_EQ(line.ReadMaster(2), (std::vector<std::uint8_t>{0x02, 0x03}));
    EXPECT_TRUE(line.DrainMaster().empty());
}

TEST_F(FormTest, ATickShowsTheLastByteThatArrived) {
    StartPanel();
    OpenPort();
    Form1->Timer1Timer(Form1->Timer1);
    EXPECT_EQ(Form1->Label1->Caption(), "返回值:") << "nothing waiting leaves the label alone";

    line.WriteMaster({0x01, 0x0A, 0xFF});
    Form1->Timer1Timer(Form1->Timer1);
    EXPECT_EQ(Form1->Label1->Caption(), "返回值:FF");

    Form1->Timer1Timer(Form1->Timer1);
    EXPECT_EQ(Form1->Label1->Caption(), "返回值:FF");

    line.WriteMaster({0x0A});
    Form1->Timer1Timer(Form1->Timer1);
    EXPECT_EQ(Form1->Label1->Caption(), "返回值:0A");
    EXPECT_GE(Form1->Label1->Width(), 42) << "the label widens with its text";
}

TEST_F(FormTest, TheRunningTimerPicksUpRepliesOnItsOwn) {
    StartPanel();
    OpenPort();
    line.WriteMaster({0x11, 0x13, 0x7E});
    EXPECT_TRUE(QTest::qWaitFor([] { return Form1->Label1->Caption() == "返回值:7E"; }, 5000));
}

TEST_F(FormTest, MoreThan1024WaitingBytesAreTakenOverSeveralTicks) {
    StartPanel();
    OpenPort();
    std::vector<std::uint8_t> burst(1500, 0x11);
    burst[1023] = 0x23;
    burst.back() = 0x99;
    line.WriteMaster(burst);
    Form1->Timer1Timer(Form1->Timer1);
    EXPECT_EQ(Form1->Label1->Caption(), "返回值:23");
    Form1->Timer1Timer(Form1->Timer1);
    EXPECT_EQ(Form1->Label1->Caption(), "返回值:99");
}

TEST_F(FormTest, AfterClosingTicksAndKeysDoNothing) {
    StartPanel();
    OpenPort();
    line.WriteMaster({0x42});
    Form1->Timer1Timer(Form1->Timer1);
    Click(Form1->Button1);
    line.WriteMaster({0x43});
    Form1->Timer1Timer(Form1->Timer1);
    EXPECT_EQ(Form1->Label1->Caption(), "返回值:42");
    ClickKey(9);
    EXPECT_TRUE(line.DrainMaster().empty());
    EXPECT_EQ(Form1->Label1->Caption(), "返回值:42");
}

TEST_F(FormTest, AKeyClickWithNoPortOpenSendsAndShowsNothing) {
    StartPanel();
    ClickKey(5);
    EXPECT_TRUE(line.DrainMaster().empty());
    EXPECT_EQ(Form1->Label1->Caption(), "返回值:");
    EXPECT_EQ(Form1->PortHandle, nullptr);
}

// The box a failed open shows, and the line on standard error: "Error!"
// first, then the device and the cause.
class FailedOpenTest : public FormTest {
protected:
    struct Refusal {
        QString box;
        std::string stderrText;
    };

    static Refusal RefusalDuringClick() {
        testing::internal::CaptureStderr();
        Refusal refusal;
        refusal.box = DismissModalDuring([] { Click(Form1->Button1); });
        refusal.stderrText = testing::internal::GetCapturedStderr();
        return refusal;
    }

    static void ExpectRefusal(const Refusal& refusal, const std::string& device,
                              const std::string& cause) {
        const std::string box = refusal.box.toStdString();
        const std::string reason = "无法打开 " + device + "：" + cause;
        EXPECT_EQ(box.rfind("Error!\n\n" + reason, 0), 0u) << box;
        EXPECT_TRUE(LastModalHadErrorIcon());
        // The same text, in one line, on standard error.
        EXPECT_EQ(refusal.stderrText, "comc: Error! " + box.substr(8) + "\n");
        EXPECT_EQ(Form1->PortHandle, nullptr);
        EXPECT_FALSE(Form1->Timer1->Enabled());
        EXPECT_EQ(Form1->Button1->Caption(), kOpen);
        EXPECT_TRUE(Form1->ComboBox1->Enabled());
    }
};

TEST_F(FailedOpenTest, AFailedOpenSaysWhyStopsThePollAndStaysClosed) {
    StartPanel("[PORT]\nCOM1=" + line.slaveName() +
               "\nCOM3=/nonexistent/comc-test-port\nCOM4=/dev/null\n");
    OpenPort();
    Click(Form1->Button1); // closed again, timer still on
    ASSERT_TRUE(Form1->Timer1->Enabled());

    ChoosePort(2); // COM3: mapped to a path that does not exist
    ExpectRefusal(RefusalDuringClick(), "/nonexistent/comc-test-port", "设备不存在");
    EXPECT_EQ(Form1->ComboBox1->Text(), "COM3");

    ChoosePort(3); // COM4: not a terminal
    ExpectRefusal(RefusalDuringClick(), "/dev/null", "这不是串口设备");

    ChoosePort(0);
    OpenPort();
    EXPECT_EQ(Form1->Button1->Caption(), kClose);
}

TEST_F(FailedOpenTest, APortAnotherProgramHoldsGivesError) {
    StartPanel();
    serial::Handle holder = serial::Open(line.slaveName());
    ASSERT_NE(holder, nullptr);
    ExpectRefusal(RefusalDuringClick(), line.slaveName(), "设备正被其他程序占用");
    serial::Close(holder);
    OpenPort();
}

// The port list with a recorded system in place of this machine's.
class PortListTest : public FormTest {
protected:
    void SetUp() override {
        system.clear();
        previous_ = serial::ReplaceSystemPortSource([] { return system; });
    }
    void TearDown() override {
        serial::ReplaceSystemPortSource(previous_);
        FormTest::TearDown();
    }

    static QComboBox* Combo() { return static_cast<QComboBox*>(ui::qt::Widget(*Form1->ComboBox1)); }
    static void DropDown() {
        Combo()->showPopup();
        Combo()->hidePopup();
    }
    static std::vector<std::string> Items() {
        std::vector<std::string> items;
        items.reserve(static_cast<std::size_t>(Form1->ComboBox1->ItemCount()));
        for (int i = 0; i < Form1->ComboBox1->ItemCount(); ++i) {
            items.push_back(Form1->ComboBox1->Item(i));
        }
        return items;
    }
    static std::string Dropped(int index) {
        return Combo()->itemData(index, Qt::UserRole).toString().toStdString();
    }

    static std::vector<serial::SystemPort> system;

private:
    serial::SystemPortSource previous_ = nullptr;
};

std::vector<serial::SystemPort> PortListTest::system;

TEST_F(PortListTest, SystemPortsFollowCom8AndAreReadAgainOnEachDropDown) {
    PtyPair adapter;
    ASSERT_TRUE(adapter.ok());
    system = {{"ttyUSB0", adapter.slaveName(), "CP2102 USB to UART Bridge - Silicon Labs"},
              {"ttyS4", line.slaveName(), "opened by COM1 already"}};
    StartPanel();
    const std::vector<std::string> eight = {"COM1", "COM2", "COM3", "COM4",
                                            "COM5", "COM6", "COM7", "COM8"};
    std::vector<std::string> expected = eight;
    expected.push_back("ttyUSB0");
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(Form1->ComboBox1->Text(), "COM1");
    EXPECT_EQ(Dropped(8),
              "ttyUSB0  " + adapter.slaveName() + "  CP2102 USB to UART Bridge - Silicon Labs");
    EXPECT_EQ(Dropped(2), "COM3  /nonexistent/comc-test-port  （不存在）");
    // The dropped list is as wide as its texts; the closed box keeps its size.
    const int closedWidth = Combo()->width();
    Combo()->showPopup();
    EXPECT_GT(Combo()->view()->width(), closedWidth * 3);
    Combo()->hidePopup();
    EXPECT_EQ(Combo()->width(), closedWidth);

    // Plugged in after start: it shows up at the next drop-down.
    system.push_back({"ttyACM0", "/dev/comc-test-acm0", "Pico - Raspberry Pi"});
    EXPECT_EQ(Items(), expected);
    DropDown();
    expected = eight;
    expected.insert(expected.end(), {"ttyACM0", "ttyUSB0"});
    std::sort(expected.begin() + 8, expected.end());
    system = {system[2], system[0]};
    DropDown();
    EXPECT_EQ(Items(), expected);

    // The selected one pulled out stays, selected and marked absent; another goes.
    ChoosePort(9);
    ASSERT_EQ(Form1->ComboBox1->Text(), "ttyUSB0");
    system = {};
    DropDown();
    expected = eight;
    expected.push_back("ttyUSB0");
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(Form1->ComboBox1->Text(), "ttyUSB0");
    EXPECT_EQ(Dropped(8), "ttyUSB0  " + adapter.slaveName() + "  （不存在）");

    // It opens what it names.
    OpenPort();
    ClickKey(5);
    EXPECT_EQ(adapter.ReadMaster(1), std::vector<std::uint8_t>{0x45});
}

} // namespace
