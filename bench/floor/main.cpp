// The floor the panel is measured against: a bare Qt window with the panel's
// controls and words, as small as Qt makes it: the work-mode group, the port
// list, the open button, the two labels and 34 push buttons captioned from
// the example caption file, at the panel's place and size, in the panel's
// font, with the buttons where the panel has its keys, so one probe watches
// both alike and the ratio is what the panel's own layers cost.
//
//   comc-floor [DEVICE]
// With a device, each button writes one byte to it when clicked, as the
// panel's keys do in "发码" mode (0x40 + key), so that click to wire has a
// floor too; without one, the window is all there is.
#include "bench/floor/floor_captions.h"
#include "comc/form1_layout.h"
#include "comc/form1_text.h"
#include "keypad/keypad.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <iterator>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

template <typename Widget> Widget* Placed(Widget* widget, const form1::Bounds& b) {
    widget->setGeometry(b.Left, b.Top, b.Width, b.Height);
    return widget;
}

// The face the panel asks for, with the Song/Ming faces Linux has for it.
QFont PanelFont() {
    QFont font;
    font.setFamilies({QString::fromUtf8(form1::Font.Name.c_str()), QStringLiteral("SimSun"),
                      QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW")});
    font.setPixelSize(-form1::Font.Height);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

static_assert(std::size(FloorCaptions) == keypad::KEY_COUNT, "a caption for every key");

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int line = -1;
    if (argc > 1) {
        line = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio{};
        if (line >= 0 && tcgetattr(line, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(line, TCSANOW, &tio);
        }
    }
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(form1::Caption));
    window.setFont(PanelFont());
    window.move(form1::Left, form1::Top);
    window.setFixedSize(form1::ClientWidth, form1::ClientHeight);

    auto* group = Placed(new QGroupBox(QString::fromUtf8(form1::RadioGroup1Caption), &window),
                         form1::RadioGroup1);
    // Two columns under the group's title, as the panel lays its items out.
    const int column = (form1::RadioGroup1.Width - 16) / form1::RadioGroup1Columns;
    for (int i = 0; i < static_cast<int>(form1::RadioGroup1Items.size()); ++i) {
        auto* mode = new QRadioButton(QString::fromUtf8(form1::RadioGroup1Items[i]), group);
        mode->setGeometry(8 + i * column, 14, column, form1::RadioGroup1.Height - 16);
        mode->setChecked(i == form1::RadioGroup1ItemIndex);
    }
    auto* ports = Placed(new QComboBox(&window), form1::ComboBox1);
    for (const char* item : form1::ComboBox1Items) {
        ports->addItem(QString::fromUtf8(item));
    }
    Placed(new QPushButton(QString::fromUtf8(form1::Button1Caption), &window), form1::Button1);
    Placed(new QLabel(QString::fromUtf8(form1::Label2Caption), &window), form1::Label2);
    Placed(new QLabel(QString::fromUtf8(form1::Label1Caption), &window), form1::Label1)
        ->adjustSize();

    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        auto* button = new QPushButton(QString::fromUtf8(FloorCaptions[k]), &window);
        const keypad::KeyPlace place = keypad::KeyPlacement(k);
        button->setGeometry(place.Left, place.Top, keypad::KeyWidth, keypad::KeyHeight);
        if (line >= 0) {
            QObject::connect(button, &QPushButton::clicked, [line, k] {
                const unsigned char command = static_cast<unsigned char>(0x40 + k);
                (void)!write(line, &command, 1);
            });
        }
    }
    window.show();
    return app.exec();
}
