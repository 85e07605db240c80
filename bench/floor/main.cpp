// The floor the panel is measured against: a bare Qt window with 34 push
// buttons, as small as Qt makes it, at the panel's place and size and with
// the buttons where the panel has its keys, so one probe watches both alike.
//
//   comc-floor [DEVICE]
// With a device, each button writes one byte to it when clicked, as the
// panel's keys do in "发码" mode (0x40 + key), so that click to wire has a
// floor too; without one, the window is all there is.
#include "keypad/keypad.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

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
    window.move(251, 129);
    window.setFixedSize(382, 507);
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        auto* button = new QPushButton(QString::number(k), &window);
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
