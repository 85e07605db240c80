// comcd on Linux: the unit's port, the lircd socket and TCP on one loop.
#include "comc_version.h"
#include "comcd/event_loop.h"
#include "comcd/limited_log.h"
#include "comcd/lirc_session.h"
#include "comcd/log.h"
#include "comcd/macro_player.h"
#include "comcd/mqtt/bridge.h"
#include "comcd/options.h"
#include "comcd/posix/clients.h"
#include "comcd/posix/sockets.h"
#include "comcd/posix/system.h"
#include "comcd/remotes.h"
#include "comcd/repeater.h"
#include "comcd/unit_device.h"
#include "comcd/unit_name.h"
#include "comcd/unit_queue.h"
#include "host/host.h"
#include "host/standard_streams.h"
#include "keypad/caption_file.h"
#include "keypad/key_caption.h"
#include "keypad/linux_key_names.h"
#include "macro/book.h"
#include "macro/section.h"
#include "serial/device_return.h"
#include "serial/failure_english.h"
#include "serial/unit_port.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

enum ExitStatus { ExitStopped = 0, ExitFailed = 1, ExitUsage = 2 };

int UsageError(const std::string& message) {
    std::fprintf(stderr, "comcd: %s\nTry 'comcd --help' for more information.\n", message.c_str());
    return ExitUsage;
}

comcd::KeyCaptions ReadKeyCaptions(const keypad::CaptionFile& captions) {
    comcd::KeyCaptions result;
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        result[static_cast<std::size_t>(k)] = keypad::KeyCaption(captions, k);
    }
    return result;
}

// "; 2 macros (remote comc-macros), 1 refused" for the start's log line;
// nothing without macros.
std::string MacrosSaid(const macro::Book& book, const std::string& remote) {
    const std::size_t all = book.All().size();
    if (all == 0) {
        return {};
    }
    std::size_t refused = 0;
    for (const macro::Macro& m : book.All()) {
        refused += m.error.empty() ? 0 : 1;
    }
    std::string text =
        "; " + std::to_string(all) + (all == 1 ? " macro" : " macros") + " (remote " + remote + ")";
    if (refused > 0) {
        text += ", " + std::to_string(refused) + " refused";
    }
    return text;
}

std::vector<std::string> MacroNames(const macro::Book& book) {
    std::vector<std::string> names;
    for (const macro::Macro& m : book.All()) {
        names.push_back(m.name);
    }
    return names;
}

struct Listening {
    int unixFd = -1;
    comcd::SocketFile unixFile;
    int tcpFd = -1;

    ~Listening() {
        if (unixFd >= 0) {
            close(unixFd);
            comcd::RemoveUnix(unixFile);
        }
        if (tcpFd >= 0) {
            close(tcpFd);
        }
    }
};

// Opens the sockets the options ask for; false (logged) when one cannot be.
bool Listen(const comcd::Options& options, Listening& listening, std::string& where) {
    std::string error;
    if (!options.noSocket) {
        const std::string path = options.socketPath.value_or(comcd::DefaultSocketPath());
        if (path.empty()) {
            comcd::Log("no place for the socket: neither RUNTIME_DIRECTORY nor XDG_RUNTIME_DIR "
                       "is set; give --socket PATH");
            return false;
        }
        listening.unixFd =
            comcd::ListenUnix(path, options.socketGroup.value_or(""), listening.unixFile, error);
        if (listening.unixFd < 0) {
            comcd::Log(error);
            return false;
        }
        where = path;
    }
    if (options.listen) {
        bool loopback = true;
        listening.tcpFd = comcd::ListenTcp(*options.listen, loopback, error);
        if (listening.tcpFd < 0) {
            comcd::Log(error);
            return false;
        }
        const std::string address = options.listen->address.find(':') != std::string::npos
                                        ? '[' + options.listen->address + ']'
                                        : options.listen->address;
        where +=
            (where.empty() ? "" : " and ") + address + ':' + std::to_string(options.listen->port);
        if (!loopback) {
            comcd::Log("WARNING: listening on " + address + ':' +
                       std::to_string(options.listen->port) +
                       ", which is not loopback: every host that reaches it can send keys "
                       "to the unit, without a password");
        }
    }
    return true;
}

// The one line that says what this run is: the version, the unit and its port,
// the caption file, and each place it is served.
std::string StartLine(const comcd::Options& options, const std::string& unitName,
                      const std::string& portName, const std::string& captionPath,
                      const comcd::Remotes& remotes, const std::string& where,
                      const mqtt::Settings& mqttSettings, const macro::Book& macros) {
    std::string line = "version " COMC_VERSION ", unit \"" + unitName + "\" on " + portName;
    line += host::IsRegularFile(captionPath) ? "; caption file " + captionPath
                                             : std::string("; no caption file");
    if (!where.empty()) {
        line += "; LIRC remotes " + remotes.Name(comcd::SendCodeMode) + " and " +
                remotes.Name(comcd::LearnMode) + " on " + where;
    }
    if (options.mqtt.Enabled()) {
        line += "; MQTT " + mqttSettings.host + ':' + std::to_string(mqttSettings.port) +
                " under " + mqttSettings.prefix;
    }
    return line + MacrosSaid(macros, remotes.MacrosName());
}

// --mqtt-forget: the unit's retained messages emptied on the broker, and so
// its entities gone from Home Assistant; the port is not opened.
int Forget(const comcd::Options& options, const mqtt::Settings& settings, mqtt::Unit unit) {
    comcd::EventLoop loop;
    std::string signalName;
    if (!comcd::StopOnSignals(loop, signalName)) {
        comcd::Log("cannot catch the stopping signals");
        return ExitFailed;
    }
    comcd::UnitQueue queue(
        loop, [](std::string*) -> serial::Handle { return nullptr; }, options.port);
    mqtt::Bridge bridge(loop, queue, nullptr, settings, std::move(unit), comcd::Log);
    bool forgotten = false;
    if (std::string error = bridge.Start([&loop, &forgotten] {
            forgotten = true;
            loop.Stop();
        });
        !error.empty()) {
        comcd::Log(error);
        return ExitFailed;
    }
    if (!loop.Run()) {
        comcd::Log("cannot wait for events");
        return ExitFailed;
    }
    if (!forgotten) {
        comcd::Log("stopping on " + signalName + " before the unit was removed");
        return ExitFailed;
    }
    return ExitStopped;
}

int Run(const comcd::Options& options) {
    const std::string captionPath = keypad::PanelCaptionFile(options.captionFile);
    if (captionPath.empty()) {
        return UsageError("no caption file " + *options.captionFile);
    }
    // The macros come in the same pass as the captions.
    macro::SectionSink macroSection;
    const keypad::CaptionFile captions(captionPath, keypad::KeyLookupNames(), &macroSection);
    const comcd::KeyCaptions keyCaptions = ReadKeyCaptions(captions);
    const keypad::LinuxKeyNames linuxNames = keypad::ReadLinuxKeyNames(captions);
    const comcd::Remotes remotes(options.remotes, keyCaptions, linuxNames);
    // A fault in a macro refuses that macro, when it is asked for; the rest
    // of the daemon does not depend on it.
    macro::Book book(captionPath, captions.Read() ? macroSection.Result() : macro::Section(),
                     {keyCaptions, linuxNames}, options.macroGapMs);
    for (const std::string& fault : book.Faults()) {
        comcd::Log(fault);
    }
    const std::string device = comcd::UnitDevice(options.port, captions);
    const mqtt::Unit unit{comcd::UnitName(options.name, device),
                          device,
                          COMC_VERSION,
                          keyCaptions,
                          linuxNames,
                          MacroNames(book)};
    const std::string portName =
        device == options.port ? options.port : options.port + " (" + device + ")";
    mqtt::Settings mqttSettings;
    if (options.mqtt.Enabled()) {
        if (std::string error = mqtt::MakeSettings(options.mqtt, device, &mqttSettings);
            !error.empty()) {
            comcd::Log(error);
            return ExitFailed;
        }
        if (options.mqtt.forget) {
            return Forget(options, mqttSettings, unit);
        }
    }

    comcd::EventLoop loop;
    std::string signalName;
    if (!comcd::StopOnSignals(loop, signalName)) {
        comcd::Log("cannot catch the stopping signals");
        return ExitFailed;
    }
    // Each client holds a descriptor; the rest is a margin for the port and listeners.
    const unsigned long limit = comcd::RaiseDescriptorLimit(comcd::MaxClients + 64);
    if (limit < comcd::MaxClients + 64) {
        comcd::Log("the system allows " + std::to_string(limit) +
                   " open files; clients beyond that are refused");
    }

    Listening listening;
    std::string where;
    if (!Listen(options, listening, where)) {
        return ExitFailed;
    }

    // After a loss only the same adapter is opened again: another one that
    // takes the name meanwhile is not the unit.
    auto known = std::make_shared<std::optional<serial::KnownDevice>>();
    comcd::UnitQueue queue(
        loop,
        [device, portName, known](std::string* whyNot) {
            if (known->has_value() && !serial::DeviceReturned(**known)) {
                *whyNot = "waiting for " + portName + " to come back";
                return serial::Handle{};
            }
            serial::OpenFailure failure;
            const serial::Handle port =
                serial::OpenUnitPort(device, serial::RemoteControlUnit, &failure);
            if (port == nullptr) {
                *whyNot = "cannot open " + portName + ": " + serial::EnglishOpenFailure(failure);
            } else {
                *known = serial::KnowDevice(device);
            }
            return port;
        },
        portName);
    queue.OnAvailability([&portName](const comcd::Availability& now) {
        comcd::Log(now.available ? "opened " + portName : now.reason);
    });
    comcd::Repeater repeater(loop, queue);
    comcd::MacroPlayer macros(loop, queue, std::move(book), options.macroGapMs);
    comcd::LimitedLog failedSends(loop, "failed sends");
    comcd::lirc::Service service{loop,
                                 queue,
                                 repeater,
                                 macros,
                                 remotes,
                                 COMC_VERSION,
                                 comcd::Milliseconds(options.waitMs),
                                 options.verbose,
                                 failedSends};
    {
        comcd::Clients clients(loop, service);
        if (listening.unixFd >= 0) {
            clients.Serve(listening.unixFd, "unix");
        }
        if (listening.tcpFd >= 0) {
            clients.Serve(listening.tcpFd, "tcp");
        }
        comcd::Log(StartLine(options, unit.name, portName, captionPath, remotes, where,
                             mqttSettings, macros.Book()));
        std::unique_ptr<mqtt::Bridge> bridge;
        if (options.mqtt.Enabled()) {
            bridge = std::make_unique<mqtt::Bridge>(loop, queue, &macros, mqttSettings, unit,
                                                    comcd::Log);
            if (std::string error = bridge->Start(); !error.empty()) {
                comcd::Log(error);
                return ExitFailed;
            }
        }
        queue.Start();
        if (!loop.Run()) {
            comcd::Log("cannot wait for events");
            return ExitFailed;
        }
        comcd::Log("stopping on " + signalName);
        if (bridge) {
            bridge->Stop();
        }
    }
    // Let go of the port (and its lock) before the socket goes.
    queue.Stop();
    return ExitStopped;
}

} // namespace

int main(int argc, char** argv) {
    host::OpenStandardStreams();
    const comcd::ParseResult parsed = comcd::ParseOptions({argv + 1, argv + argc});
    if (!parsed.error.empty()) {
        return UsageError(parsed.error);
    }
    if (parsed.options.help) {
        std::fputs(comcd::UsageText().c_str(), stdout);
        return ExitStopped;
    }
    if (parsed.options.version) {
        std::puts("comcd " COMC_VERSION);
        return ExitStopped;
    }
    return Run(parsed.options);
}
