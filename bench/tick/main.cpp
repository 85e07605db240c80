// comc-tick-bench: the cost of one tick of the panel's poll timer.
//
// The real main window on Qt's offscreen platform, its port list's COM1
// mapped to a pseudo-terminal through the caption file beside this program;
// the port is opened as a click would, the timer stopped, and Timer1Timer
// called directly with 0, 1 and 1024 bytes waiting. Each call is timed on its
// own, then the repaint it caused; and, for comparison, a key's click
// handler. Prints one line of JSON.
//
//   comc-tick-bench [REPETITIONS]
#include "bench/tick/samples.h"
#include "comc/comc.h"
#include "ui/application.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Counts the paint events the window's widgets get.
class PaintCounter : public QObject {
public:
    long paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

int Waiting(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Puts `count` bytes on the line, ending with `last`, and waits until the
// panel's end has them all waiting.
bool Arrive(int master, int slave, int count, unsigned char last) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(last - (count - 1 - i));
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    for (int spins = 0; spins < 100000; ++spins) {
        if (Waiting(slave) == count) {
            return true;
        }
        usleep(10);
    }
    return false;
}

// Takes the one byte a click put on the line.
bool Drain(int master, unsigned char& byte) {
    pollfd pfd{master, POLLIN, 0};
    return poll(&pfd, 1, 1000) == 1 && read(master, &byte, 1) == 1;
}

std::string Hex(unsigned char byte) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 15]};
}

} // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 2000;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int master = -1;
    int slave = -1;
    char slaveName[128] = {};
    if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("comc-tick-bench: openpty");
        return 1;
    }

    ui::TApplication application;
    application.Initialize();
    std::filesystem::path captionFile(application.ExeName());
    captionFile.replace_extension(".ini");
    std::ofstream(captionFile) << "[PORT]\nCOM1=" << slaveName << "\n";
    application.CreateForm(Form1);
    std::filesystem::remove(captionFile);
    Form1->Show();
    QApplication::processEvents();

    Form1->Button1Click(Form1->Button1);
    if (Form1->PortHandle == nullptr) {
        std::fprintf(stderr, "comc-tick-bench: the panel could not open %s\n", slaveName);
        return 1;
    }
    // Ticks come from this loop only.
    Form1->Timer1->SetEnabled(false);

    PaintCounter counter;
    qApp->installEventFilter(&counter);

    std::printf("{\"repetitions\": %d, \"cases\": [", repetitions);
    const int cases[] = {0, 1, 1024};
    for (int c = 0; c < 3; ++c) {
        const int count = cases[c];
        std::vector<double> handler;
        std::vector<double> withRepaint;
        long paints = 0;
        for (int r = 0; r < repetitions; ++r) {
            const auto last = static_cast<unsigned char>(r);
            if (count > 0 && !Arrive(master, slave, count, last)) {
                std::fprintf(stderr, "comc-tick-bench: %d bytes did not arrive\n", count);
                return 1;
            }
            QApplication::processEvents();
            const long paintsBefore = counter.paints;
            const Clock::time_point t0 = Clock::now();
            Form1->Timer1Timer(Form1->Timer1);
            const Clock::time_point t1 = Clock::now();
            QApplication::processEvents();
            const Clock::time_point t2 = Clock::now();
            handler.push_back(Micros(t1 - t0));
            withRepaint.push_back(Micros(t2 - t0));
            paints += counter.paints - paintsBefore;
            if (Waiting(slave) != 0 ||
                (count > 0 && Form1->Label1->Caption() != "返回值:" + Hex(last))) {
                std::fprintf(stderr, "comc-tick-bench: the tick did not take the bytes\n");
                return 1;
            }
        }
        std::printf("%s{\"bytes\": %d, \"handler_us\": %s, \"with_repaint_us\": %s, "
                    "\"paint_events_per_tick\": %.2f}",
                    c == 0 ? "" : ", ", count, bench::Summary(handler).c_str(),
                    bench::Summary(withRepaint).c_str(), static_cast<double>(paints) / repetitions);
    }
    std::printf("]");

    // A key's click handler, for comparison with click to wire: building the
    // command byte and writing it to the line.
    std::vector<double> click;
    for (int r = 0; r < repetitions; ++r) {
        ui::TButton* key = KeyButtons[static_cast<std::size_t>(r % keypad::KEY_COUNT)];
        const Clock::time_point t0 = Clock::now();
        Form1->KeyButtonClick(key);
        click.push_back(Micros(Clock::now() - t0));
        unsigned char byte = 0;
        if (!Drain(master, byte) || byte != 0x40 + r % keypad::KEY_COUNT) {
            std::fprintf(stderr, "comc-tick-bench: the click sent no command byte\n");
            return 1;
        }
    }
    std::printf(", \"click_handler_us\": %s}\n", bench::Summary(click).c_str());
    close(master);
    close(slave);
    return 0;
}
