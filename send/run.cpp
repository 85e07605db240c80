#include "send/run.h"

#include "comc_version.h"
#include "host/host.h"
#include "keypad/caption_file.h"
#include "keypad/key_caption.h"
#include "keypad/linux_key_names.h"
#include "macro/book.h"
#include "macro/section.h"
#include "send/console.h"
#include "send/exchange.h"
#include "send/keys.h"
#include "send/options.h"
#include "send/output.h"
#include "serial/command.h"
#include "serial/failure_english.h"
#include "serial/unit_port.h"

#include <algorithm>
#include <chrono>

namespace send {

namespace {

using Clock = std::chrono::steady_clock;

int UsageError(const std::string& message) {
    WriteErr("comc-send: " + message + "\nTry 'comc-send --help' for more information.\n");
    return ExitUsage;
}

serial::PortMapping Mapping(const keypad::CaptionFile& captions) {
    return [&captions](const std::string& item, const std::string& fallback) {
        return keypad::MappedDevice(captions, item, fallback);
    };
}

std::vector<serial::PortItem> PortItems(const keypad::CaptionFile& captions) {
    return serial::ListPortItems(Mapping(captions));
}

int List(const std::string& captionPath, const keypad::CaptionFile& captions,
         const KeyCaptions& keyCaptions, const keypad::LinuxKeyNames& linuxNames,
         const macro::Book& macros) {
    return WriteOut(ListText(captionPath, host::IsRegularFile(captionPath), keyCaptions, macros,
                             PortItems(captions), linuxNames))
               ? ExitSent
               : ExitOutputLost;
}

// A macro's pause is looked through this often for a device that went away.
constexpr unsigned PauseSliceMs = 100;

// Sleeps until `due`, or an interrupt; false, with `loss` told, as soon as
// the port's device has gone, which a pause of a minute should not hide.
bool PauseUntil(Clock::time_point due, serial::Handle port, serial::PortLoss& loss) {
    for (;;) {
        if (serial::DeviceGone(port, &loss)) {
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (now >= due || Interruption() != 0) {
            return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        Pause(static_cast<unsigned>(std::min<long long>(left, PauseSliceMs)));
    }
}

// What the command line asks for, as one plan of sends and pauses.
struct Sequence {
    std::vector<macro::Step> plan;
    int refusal = ExitSent; // ExitUsage when something named cannot be sent
};

// Keys alone follow each other as they always have, each once the last one's
// reply is in; a macro keeps the gap from what comes before and after it.
Sequence Plan(const Options& options, const std::string& captionPath,
              const KeyCaptions& keyCaptions, const keypad::LinuxKeyNames& linuxNames,
              const macro::Book& book) {
    Sequence sequence;
    const KeyLookup lookup = LookUpKeys(KeyNames(options.items), keyCaptions, linuxNames);
    if (!lookup.error.empty()) {
        WriteErr("comc-send: " + lookup.error + "; the keys are:\n" +
                 KeysText(keyCaptions, linuxNames));
        sequence.refusal = ExitUsage;
        return sequence;
    }
    std::size_t nextKey = 0;
    bool lastWasMacro = false;
    for (const Item& item : options.items) {
        const bool isMacro = item.kind == Item::Kind::Macro;
        std::vector<macro::Step> steps;
        if (isMacro) {
            const macro::Macro* found = book.Find(item.name);
            if (found == nullptr || !found->error.empty()) {
                WriteErr("comc-send: " +
                         (found == nullptr
                              ? "no macro is named \"" + item.name + "\"; " +
                                    MacrosText(book, captionPath)
                              : "macro " + found->name + " is refused: " + found->error + '\n'));
                sequence.refusal = ExitUsage;
                return sequence;
            }
            steps = found->plan;
        } else {
            steps.push_back({macro::Step::Kind::Send, lookup.keys[nextKey++], 0});
        }
        macro::Join(sequence.plan, steps, isMacro || lastWasMacro ? options.macroGapMs : 0);
        lastWasMacro = isMacro;
    }
    return sequence;
}

int Send(const Options& options, const std::string& captionPath,
         const keypad::CaptionFile& captions, const KeyCaptions& keyCaptions,
         const keypad::LinuxKeyNames& linuxNames, const macro::Book& macros) {
    const Sequence sequence = Plan(options, captionPath, keyCaptions, linuxNames, macros);
    if (sequence.refusal != ExitSent) {
        return sequence.refusal;
    }
    const std::vector<macro::Step>& plan = sequence.plan;
    const std::string device = serial::ItemDevice(Mapping(captions), options.port);
    // Before the open: a signal that came while the lock and the exclusive
    // flag were being taken would otherwise leave them behind.
    CatchInterrupts();
    if (Interruption() != 0) {
        return Interruption();
    }
    serial::OpenFailure failure;
    const serial::Handle port = serial::OpenUnitPort(device, serial::RemoteControlUnit, &failure);
    if (port == nullptr) {
        std::string message = "comc-send: cannot open " + options.port;
        if (device != options.port) {
            message += " (" + device + ")";
        }
        WriteErr(message + ": " + serial::EnglishOpenFailure(failure) + '\n');
        return ExitPortFail;
    }
    serial::Overlapped overlapped{};
    const serial::WorkMode mode =
        options.learn ? serial::WorkMode::Learn : serial::WorkMode::SendCode;
    int status = ExitSent;
    // The keys are the job: a report nobody reads any more stops none of them.
    bool reported = true;
    std::size_t unsent = macro::SendCount(plan);
    // A pause runs from the moment its send was written.
    Clock::time_point lastWrite = Clock::now();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (Interruption() != 0) {
            break;
        }
        const macro::Step& step = plan[i];
        if (step.kind == macro::Step::Kind::Pause) {
            const Clock::time_point due = lastWrite + std::chrono::milliseconds(step.ms);
            serial::PortLoss loss;
            if (!PauseUntil(due, port, loss)) {
                WriteErr(GoneText(options.port, device, loss, unsent));
                status = ExitPortGone;
                break;
            }
            lastWrite = due;
            continue;
        }
        // An answer is awaited no longer than the pause before the next send.
        unsigned waitMs = options.waitMs;
        if (i + 1 < plan.size() && plan[i + 1].kind == macro::Step::Kind::Pause) {
            waitMs = std::min(waitMs, plan[i + 1].ms);
        }
        const int key = step.key;
        lastWrite = Clock::now();
        const Exchange exchange =
            SendCommand(port, overlapped, serial::CommandByte(mode, key), waitMs);
        --unsent;
        const bool waited = waitMs > 0;
        reported =
            WriteOut(KeyLine(key, keyCaptions[static_cast<std::size_t>(key)], exchange, waited)) &&
            reported;
        if (!exchange.sent || (waited && exchange.reply.empty())) {
            status = ExitNoReply;
        }
        // A device that has gone takes no more keys; a later one that came
        // back would not be this run's to send to.
        serial::PortLoss loss;
        if (serial::DeviceGone(port, &loss)) {
            WriteErr(GoneText(options.port, device, loss, unsent));
            status = ExitPortGone;
            break;
        }
    }
    // Closing, not the system, lets go of the port: only Close undoes its
    // exclusive flag, which would otherwise outlive the program on a tty
    // that someone else holds open.
    serial::Close(port);
    if (status == ExitPortGone) {
        return status;
    }
    if (Interruption() != 0) {
        return Interruption();
    }
    return reported ? status : ExitOutputLost;
}

} // namespace

int RunSend(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        return UsageError(parsed.error);
    }
    const Options& options = parsed.options;
    if (options.help) {
        return WriteOut(UsageText()) ? ExitSent : ExitOutputLost;
    }
    if (options.version) {
        return WriteOut(std::string("comc-send ") + COMC_VERSION + '\n') ? ExitSent
                                                                         : ExitOutputLost;
    }
    const std::string captionPath = keypad::PanelCaptionFile(options.captionFile);
    if (captionPath.empty()) {
        return UsageError("no caption file " + *options.captionFile);
    }
    // The macros come in the same pass as the captions: a large file is
    // read once.
    macro::SectionSink macroSection;
    const keypad::CaptionFile captions(captionPath, keypad::KeyLookupNames(), macroSection);
    const KeyCaptions keyCaptions = ReadKeyCaptions(captions);
    const keypad::LinuxKeyNames linuxNames = keypad::ReadLinuxKeyNames(captions);
    const macro::Book macros(captionPath,
                             captions.Read() ? macroSection.Result() : macro::Section(),
                             {keyCaptions, linuxNames}, options.macroGapMs);
    return options.list ? List(captionPath, captions, keyCaptions, linuxNames, macros)
                        : Send(options, captionPath, captions, keyCaptions, linuxNames, macros);
}

} // namespace send
