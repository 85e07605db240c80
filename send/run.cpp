#include "send/run.h"

#include "comc_version.h"
#include "host/host.h"
#include "keypad/caption_file.h"
#include "keypad/key_caption.h"
#include "keypad/linux_key_names.h"
#include "send/console.h"
#include "send/exchange.h"
#include "send/keys.h"
#include "send/options.h"
#include "send/output.h"
#include "serial/command.h"
#include "serial/failure_english.h"
#include "serial/unit_port.h"

namespace send {

namespace {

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
         const KeyCaptions& keyCaptions, const keypad::LinuxKeyNames& linuxNames) {
    return WriteOut(ListText(captionPath, host::IsRegularFile(captionPath), keyCaptions,
                             PortItems(captions), linuxNames))
               ? ExitSent
               : ExitOutputLost;
}

int Send(const Options& options, const keypad::CaptionFile& captions,
         const KeyCaptions& keyCaptions, const keypad::LinuxKeyNames& linuxNames) {
    const KeyLookup lookup = LookUpKeys(options.keys, keyCaptions, linuxNames);
    if (!lookup.error.empty()) {
        WriteErr("comc-send: " + lookup.error + "; the keys are:\n" +
                 KeysText(keyCaptions, linuxNames));
        return ExitUsage;
    }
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
    for (std::size_t i = 0; i < lookup.keys.size(); ++i) {
        if (Interruption() != 0) {
            break;
        }
        const int key = lookup.keys[i];
        const Exchange exchange =
            SendCommand(port, overlapped, serial::CommandByte(mode, key), options.waitMs);
        const bool waited = options.waitMs > 0;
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
            WriteErr(GoneText(options.port, device, loss, lookup.keys.size() - i - 1));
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
    const keypad::CaptionFile captions(captionPath, keypad::KeyLookupNames());
    const KeyCaptions keyCaptions = ReadKeyCaptions(captions);
    const keypad::LinuxKeyNames linuxNames = keypad::ReadLinuxKeyNames(captions);
    return options.list ? List(captionPath, captions, keyCaptions, linuxNames)
                        : Send(options, captions, keyCaptions, linuxNames);
}

} // namespace send
