#include "tests/form/form_fixture.h"

#include "keypad/caption_file.h"
#include "ui/qt/native.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <system_error>

namespace formtest {

namespace {

// Watches every widget that shows; a message box is answered with OK from the
// event loop that it runs, the moment it appears.
class ModalDismisser : public QObject {
public:
    QString shown;
    bool errorIcon = false;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                shown = box->text();
                errorIcon = box->icon() == QMessageBox::Critical;
                QMetaObject::invokeMethod(box->button(QMessageBox::Ok), &QAbstractButton::click,
                                          Qt::QueuedConnection);
            }
        }
        return false;
    }
};

} // namespace

std::filesystem::path FormTest::CaptionPath() {
    return keypad::CaptionFilePath(ui::Application->ExeName());
}

void FormTest::StartPanelWith(const std::function<void(const std::filesystem::path&)>& place) {
    ASSERT_TRUE(line.ok());
    app_ = std::make_unique<ui::TApplication>();
    ui::Application->Initialize();
    place(CaptionPath());
    ui::Application->CreateForm(Form1);
    Form1->Show();
}

void FormTest::StartPanel(const std::string& captionFile) {
    StartPanelWith([&](const std::filesystem::path& path) {
        std::ofstream(path, std::ios::binary) << captionFile;
    });
}

void FormTest::StartPanel() {
    StartPanel("[PORT]\nCOM1=" + line.slaveName() + "\nCOM3=/nonexistent/comc-test-port\n");
}

void FormTest::TearDown() {
    if (app_ == nullptr) {
        return;
    }
    const std::filesystem::path path = CaptionPath();
    app_.reset();
    Form1 = nullptr;
    // Whatever the test put there: a file, a directory, a FIFO or a link.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void FormTest::Click(ui::TControl* control) {
    QTest::mouseClick(ui::qt::Widget(*control), Qt::LeftButton);
}

void FormTest::ClickKey(int key) {
    Click(KeyButtons[static_cast<std::size_t>(key)]);
}

void FormTest::ChooseMode(int mode) {
    auto buttons = ui::qt::Widget(*Form1->RadioGroup1)->findChildren<QRadioButton*>();
    ASSERT_LT(mode, buttons.size());
    QTest::mouseClick(buttons[mode], Qt::LeftButton);
    ASSERT_EQ(Form1->RadioGroup1->ItemIndex(), mode);
}

void FormTest::ChoosePort(int item) {
    auto* combo = static_cast<QComboBox*>(ui::qt::Widget(*Form1->ComboBox1));
    combo->setCurrentIndex(item);
}

QString FormTest::DismissModalDuring(const std::function<void()>& action) {
    ModalDismisser dismisser;
    QApplication::instance()->installEventFilter(&dismisser);
    action();
    QApplication::instance()->removeEventFilter(&dismisser);
    lastModalHadErrorIcon_ = dismisser.errorIcon;
    return dismisser.shown;
}

bool FormTest::lastModalHadErrorIcon_ = false;

void FormTest::OpenPort() {
    Click(Form1->Button1);
    ASSERT_NE(Form1->PortHandle, nullptr);
}

} // namespace formtest
