// The MQTT bridge on comcd's core, with nothing else: the unit's queue on a
// device, the bridge, the event loop, a SIGTERM that ends them. The tests
// run it against a real broker and comc-unit.
//
//   mqtt_bridge_host --device DEVICE [--caption-file FILE] MQTT-OPTIONS...
#include "comcd/event_loop.h"
#include "comcd/mqtt/bridge.h"
#include "comcd/unit_queue.h"
#include "keypad/caption_file.h"
#include "send/keys.h"
#include "serial/unit_port.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

void Log(const std::string& line) {
    std::cerr << "mqtt_bridge_host: " << line << std::endl;
}

int Usage(const std::string& error) {
    Log(error);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string device;
    std::string captionFile = "/dev/null";
    mqtt::Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        const bool takesValue =
            name == "--device" || name == "--caption-file" || mqtt::OptionTakesValue(name);
        if (takesValue && i + 1 == args.size()) {
            return Usage(name + " needs a value");
        }
        const std::string value = takesValue ? args[++i] : std::string();
        if (name == "--device") {
            device = value;
        } else if (name == "--caption-file") {
            captionFile = value;
        } else if (std::string error = mqtt::SetOption(options, name, value); !error.empty()) {
            return Usage(error);
        }
    }
    if (device.empty() || !options.Enabled()) {
        return Usage("--device and --mqtt are needed");
    }
    mqtt::Settings settings;
    if (std::string error = mqtt::MakeSettings(options, device, &settings); !error.empty()) {
        return Usage(error);
    }
    const keypad::CaptionFile captions(captionFile);
    mqtt::Unit unit{device, COMC_VERSION, send::ReadKeyCaptions(captions)};

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

    comcd::EventLoop loop;
    comcd::UnitQueue queue(
        loop, [&device](std::string* whyNot) { return serial::OpenUnitPort(device, whyNot); },
        device);
    mqtt::Bridge bridge(loop, queue, settings, unit, Log);
    loop.Watch(signalFd, comcd::Readable, [&loop](unsigned) { loop.Stop(); });
    if (!settings.forget) {
        queue.Start();
    }
    int status = 0;
    if (std::string error = bridge.Start([&loop] { loop.Stop(); }); !error.empty()) {
        Log(error);
        return 1;
    }
    if (!loop.Run()) {
        Log("the event loop failed");
        status = 1;
    }
    bridge.Stop();
    queue.Stop();
    loop.Unwatch(signalFd);
    close(signalFd);
    return status;
}
