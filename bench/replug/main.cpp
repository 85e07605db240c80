// comc-replug-bench: how soon the panel has its port open again after the
// device comes back.
//
// The real main window on Qt's offscreen platform, its COM1 mapped through
// the caption file beside this program to a link in a scratch directory that
// points at a pseudo-terminal: the adapter. The port is opened as a click
// would, and the panel's own timer runs at its own interval. Each round pulls
// the adapter out (its pty's far end closed, the link removed), lets the
// panel find it gone, waits a random part of a tick, then plugs a new pty in
// under the same name (time 0: the link is in place) and runs the event loop
// until a tick has opened the port again. Prints one line of JSON: the time
// from the name's return to the port open, and what the tick that reopened
// it cost.
//
//   comc-replug-bench [ROUNDS]
#include "bench/tick/samples.h"
#include "comc/comc.h"
#include "ui/application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The adapter: a pty behind a link that can vanish and come back.
class Adapter {
public:
    explicit Adapter(std::string path) : path_(std::move(path)) {}
    ~Adapter() { Unplug(); }
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    bool Plug() {
        char name[128] = {};
        int slave = -1;
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
            return false;
        }
        close(slave);
        const std::string staged = path_ + ".new";
        (void)unlink(staged.c_str());
        return symlink(name, staged.c_str()) == 0 && rename(staged.c_str(), path_.c_str()) == 0;
    }

    void Unplug() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
        (void)unlink(path_.c_str());
    }

private:
    std::string path_;
    int master_ = -1;
};

// Runs the event loop (and with it the panel's timer) until `done` holds or
// `limitMs` has passed.
template <typename Done> bool RunUntil(Done done, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string scratch = (std::filesystem::temp_directory_path() / "comc-replug-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        std::perror("comc-replug-bench: mkdtemp");
        return 1;
    }
    const std::string device = scratch + "/ttyUSB0";
    int status = 0;
    {
        Adapter adapter(device);
        ui::TApplication application;
        application.Initialize();
        std::filesystem::path captionFile(application.ExeName());
        captionFile.replace_extension(".ini");
        std::ofstream(captionFile) << "[PORT]\nCOM1=" << device << "\n";
        application.CreateForm(Form1);
        std::filesystem::remove(captionFile);
        Form1->Show();
        QApplication::processEvents();

        // The tick that reopens the port, timed from inside the panel's timer.
        Clock::time_point reopened;
        std::vector<double> reopenTick;
        Form1->Timer1->OnTimer = [&](ui::TObject* sender) {
            const bool lost = Form1->PortLost();
            const Clock::time_point t0 = Clock::now();
            Form1->Timer1Timer(sender);
            const Clock::time_point t1 = Clock::now();
            if (lost && Form1->PortHandle != nullptr) {
                reopened = t1;
                reopenTick.push_back(Millis(t1 - t0) * 1000);
            }
        };
        const int interval = Form1->Timer1->Interval();

        std::vector<double> nodeToOpen;
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> phase(0, interval - 1);
        if (!adapter.Plug()) {
            std::perror("comc-replug-bench: the adapter");
            status = 1;
        }
        Form1->Button1Click(Form1->Button1);
        for (int r = 0; r < rounds && status == 0; ++r) {
            if (Form1->PortHandle == nullptr) {
                std::fprintf(stderr, "comc-replug-bench: the port is not open\n");
                status = 1;
                break;
            }
            adapter.Unplug();
            if (!RunUntil([] { return Form1->PortLost(); }, 10 * interval)) {
                std::fprintf(stderr, "comc-replug-bench: the panel did not find the port gone\n");
                status = 1;
                break;
            }
            // The device comes back at any moment of the tick.
            const int delay = phase(random);
            RunUntil([] { return false; }, delay);
            if (!adapter.Plug()) {
                std::perror("comc-replug-bench: the adapter");
                status = 1;
                break;
            }
            const Clock::time_point back = Clock::now();
            if (!RunUntil([] { return Form1->PortHandle != nullptr; }, 10 * interval)) {
                std::fprintf(stderr, "comc-replug-bench: the panel did not reopen the port\n");
                status = 1;
                break;
            }
            nodeToOpen.push_back(Millis(reopened - back));
        }
        if (status == 0) {
            std::printf("{\"rounds\": %d, \"tick_ms\": %d, \"node_to_open_ms\": %s, "
                        "\"reopen_tick_us\": %s}\n",
                        rounds, interval, bench::Summary(nodeToOpen).c_str(),
                        bench::Summary(reopenTick).c_str());
        }
    }
    std::filesystem::remove_all(scratch);
    return status;
}
