// The real panel on Qt's offscreen platform, driven one request a line on
// standard input, as a user would through the form:
//   list           drops the port list down; one "item TEXT<TAB>DROPPED" line each, then "end"
//   choose TEXT    picks the item TEXT in the port list
//   button         clicks "打开"/"关闭"
//   key K          clicks key K
//   wait MS        lets the window run (its timer ticks) for MS milliseconds
// Every request but list answers with the window's state on one line of
// TAB-separated fields: the button's caption, whether a port is held, whether
// the list is enabled, the reply label, every label's text, the window
// title, and the text of any message box that came up since (answered with
// OK at once).
// It reads the caption file where the panel does (XDG_CONFIG_HOME here).
#include "comc/comc.h"
#include "ui/application.h"
#include "ui/qt/native.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QTest>

#include <iostream>
#include <memory>
#include <string>

namespace {

// Answers every message box with OK the moment it shows, keeping its text.
class ModalAnswerer : public QObject {
public:
    std::string shown;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                shown += (shown.empty() ? "" : " | ") + box->text().toStdString();
                QMetaObject::invokeMethod(box->button(QMessageBox::Ok), &QAbstractButton::click,
                                          Qt::QueuedConnection);
            }
        }
        return false;
    }
};

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    return text;
}

// What every label of the window says, in the order the window made them.
std::string Labels() {
    std::string texts;
    for (const QLabel* label : ui::qt::Widget(*Form1)->findChildren<QLabel*>()) {
        texts += (texts.empty() ? "" : " | ") + label->text().toStdString();
    }
    return texts;
}

std::string State(ModalAnswerer& modal) {
    std::string state = "state\tbutton=" + OneLine(Form1->Button1->Caption()) +
                        "\theld=" + (Form1->PortHandle != nullptr ? "yes" : "no") +
                        "\tlist=" + (Form1->ComboBox1->Enabled() ? "enabled" : "disabled") +
                        "\treply=" + OneLine(Form1->Label1->Caption()) +
                        "\tlabels=" + OneLine(Labels()) + "\ttitle=" + OneLine(Form1->Caption()) +
                        "\tmodal=" + OneLine(modal.shown);
    modal.shown.clear();
    return state;
}

void Run(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
}

void List() {
    auto* combo = static_cast<QComboBox*>(ui::qt::Widget(*Form1->ComboBox1));
    combo->showPopup();
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant dropped = combo->itemData(i, Qt::UserRole);
        const QString shown = dropped.isValid() ? dropped.toString() : combo->itemText(i);
        std::cout << "item\t" << OneLine(combo->itemText(i).toStdString()) << '\t'
                  << OneLine(shown.toStdString()) << '\n';
    }
    combo->hidePopup();
    std::cout << "end" << std::endl;
}

} // namespace

int main() {
    auto app = std::make_unique<ui::TApplication>();
    ui::Application->Initialize();
    ModalAnswerer modal;
    QApplication::instance()->installEventFilter(&modal);
    ui::Application->CreateForm(Form1);
    Form1->Show();
    std::cout << State(modal) << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string verb = line.substr(0, line.find(' '));
        const std::string rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
        if (verb == "list") {
            List();
            continue;
        }
        if (verb == "choose") {
            for (int i = 0; i < Form1->ComboBox1->ItemCount(); ++i) {
                if (Form1->ComboBox1->Item(i) == rest) {
                    Form1->ComboBox1->SetItemIndex(i);
                }
            }
        } else if (verb == "button") {
            QTest::mouseClick(ui::qt::Widget(*Form1->Button1), Qt::LeftButton);
        } else if (verb == "key") {
            QTest::mouseClick(ui::qt::Widget(*KeyButtons[std::stoul(rest)]), Qt::LeftButton);
        } else if (verb == "wait") {
            Run(std::stoi(rest));
        }
        std::cout << State(modal) << std::endl;
    }
    QApplication::instance()->removeEventFilter(&modal);
    app.reset();
    return 0;
}
