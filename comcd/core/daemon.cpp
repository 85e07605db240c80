#include "comcd/core/daemon.h"

#include "comc_version.h"
#include "comcd/core/event_loop.h"
#include "comcd/core/front_ends.h"
#include "comcd/core/log.h"
#include "comcd/core/options.h"
#include "comcd/core/system.h"
#include "comcd/core/unit_device.h"
#include "comcd/core/unit_name.h"
#include "comcd/core/unit_queue.h"
#include "host/host.h"
#include "keypad/caption_file.h"
#include "keypad/key_caption.h"
#include "keypad/linux_key_names.h"
#include "macro/book.h"
#include "macro/section.h"

#include <cstdio>
#include <utility>

namespace comcd {

namespace {

int UsageError(const std::string& message) {
    std::fprintf(stderr, "comcd: %s\nTry 'comcd --help' for more information.\n", message.c_str());
    return ExitUsage;
}

KeyCaptions ReadKeyCaptions(const keypad::CaptionFile& captions) {
    KeyCaptions result;
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        result[static_cast<std::size_t>(k)] = keypad::KeyCaption(captions, k);
    }
    return result;
}

// "; 2 macros, 1 refused"; nothing without macros.
std::string MacrosSaid(const macro::Book& book) {
    const std::size_t all = book.All().size();
    if (all == 0) {
        return {};
    }
    std::size_t refused = 0;
    for (const macro::Macro& m : book.All()) {
        refused += m.error.empty() ? 0 : 1;
    }
    std::string text = "; " + std::to_string(all) + (all == 1 ? " macro" : " macros");
    if (refused > 0) {
        text += ", " + std::to_string(refused) + " refused";
    }
    return text;
}

// The one line that says what this run is: the version, the unit and its
// port, the caption file and its macros, and each place it is served.
std::string StartLine(const UnitFacts& unit, const std::string& serves) {
    std::string line =
        "version " + unit.version + ", unit \"" + unit.name + "\" on " + unit.portName;
    line += host::IsRegularFile(unit.captionPath) ? "; caption file " + unit.captionPath
                                                  : std::string("; no caption file");
    line += MacrosSaid(unit.macros);
    return serves.empty() ? line : line + "; " + serves;
}

// Runs `errand` on a loop of its own, without the port.
int RunErrand(std::unique_ptr<Errand> made) {
    EventLoop loop;
    // Declared after the loop it is started with, so it goes first.
    const std::unique_ptr<Errand> errand = std::move(made);
    std::string signalName;
    if (!StopOnSignals(loop, signalName)) {
        Log("cannot catch the stopping signals");
        return ExitFailed;
    }
    bool done = false;
    if (std::string error = errand->Start(loop,
                                          [&loop, &done] {
                                              done = true;
                                              loop.Stop();
                                          });
        !error.empty()) {
        Log(error);
        return ExitFailed;
    }
    if (!loop.Run()) {
        Log("cannot wait for events");
        return ExitFailed;
    }
    if (!done) {
        Log("stopping on " + signalName + " before " + errand->Goal());
        return ExitFailed;
    }
    return ExitStopped;
}

// Serves the unit through `frontEnds` until a stopping signal.
int Serve(const UnitFacts& unit, FrontEndList made) {
    EventLoop loop;
    std::string signalName;
    if (!StopOnSignals(loop, signalName)) {
        Log("cannot catch the stopping signals");
        return ExitFailed;
    }
    UnitQueue queue(loop, UnitOpener(unit.device, unit.portName), unit.portName);
    MacroPlayer macros(loop, queue, unit.macros);
    // Declared after what they are started with, so they go first.
    FrontEndList frontEnds = std::move(made);
    std::string serves;
    for (const std::unique_ptr<FrontEnd>& frontEnd : frontEnds) {
        if (std::string error = frontEnd->Start(loop, queue, macros); !error.empty()) {
            Log(error);
            return ExitFailed;
        }
        if (const std::string what = frontEnd->Serves(); !what.empty()) {
            serves += (serves.empty() ? "" : "; ") + what;
        }
    }
    queue.OnAvailability([&unit, &frontEnds](const Availability& now) {
        Log(now.available ? "opened " + unit.portName : now.reason);
        for (const std::unique_ptr<FrontEnd>& frontEnd : frontEnds) {
            frontEnd->AvailabilityChanged(now);
        }
    });
    Log(StartLine(unit, serves));
    queue.Start();
    if (!loop.Run()) {
        Log("cannot wait for events");
        return ExitFailed;
    }
    Log("stopping on " + signalName);
    for (auto it = frontEnds.rbegin(); it != frontEnds.rend(); ++it) {
        (*it)->Stop();
    }
    // Let go of the port (and its lock) before the front ends let go of the
    // rest (a socket's file).
    queue.Stop();
    return ExitStopped;
}

int Run(const Options& options) {
    const std::string captionPath = keypad::PanelCaptionFile(options.captionFile);
    if (captionPath.empty()) {
        return UsageError("no caption file " + *options.captionFile);
    }
    // The macros come in the same pass as the captions.
    macro::SectionSink macroSection;
    const keypad::CaptionFile captions(captionPath, keypad::KeyLookupNames(), macroSection);
    UnitFacts unit;
    unit.port = options.port;
    unit.device = UnitDevice(options.port, captions);
    unit.name = UnitName(options.name, unit.device);
    unit.portName =
        unit.device == options.port ? options.port : options.port + " (" + unit.device + ")";
    unit.captions = ReadKeyCaptions(captions);
    unit.linuxNames = keypad::ReadLinuxKeyNames(captions);
    // A fault in a macro refuses that macro when it is asked for; the rest of
    // the daemon does not depend on it.
    unit.macros =
        macro::Book(captionPath, captions.Read() ? macroSection.Result() : macro::Section(),
                    {unit.captions, unit.linuxNames}, options.macroGapMs);
    for (const std::string& fault : unit.macros.Faults()) {
        Log(fault);
    }
    unit.captionPath = captionPath;
    unit.version = COMC_VERSION;

    std::string error;
    if (std::unique_ptr<Errand> errand = MakeErrand(options, unit, error); errand) {
        return RunErrand(std::move(errand));
    }
    FrontEndList frontEnds;
    if (error.empty()) {
        frontEnds = MakeFrontEnds(options, unit, error);
    }
    if (!error.empty()) {
        Log(error);
        return ExitFailed;
    }
    return Serve(unit, std::move(frontEnds));
}

} // namespace

int Main(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        return UsageError(parsed.error);
    }
    if (parsed.options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return ExitStopped;
    }
    if (parsed.options.version) {
        std::puts("comcd " COMC_VERSION);
        return ExitStopped;
    }
    return Run(parsed.options);
}

} // namespace comcd
