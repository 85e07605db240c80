#include "send/output.h"

#include "serial/failure_english.h"
#include "text/hex.h"

#include <algorithm>
#include <cstdio>

namespace send {

namespace {

std::string Padded(const std::string& text, std::size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// Each macro with what it comes to, or why it is refused.
std::string MacroLines(const macro::Book& macros) {
    std::size_t width = 0;
    for (const macro::Macro& m : macros.All()) {
        width = std::max(width, m.name.size());
    }
    std::string text;
    for (const macro::Macro& m : macros.All()) {
        text += "  " + Padded(m.name, width + 2) +
                (m.error.empty() ? macro::PlanSummary(m.plan) : "refused: " + m.error) + '\n';
    }
    return text;
}

} // namespace

std::string KeyLine(int key, const std::string& caption, const Exchange& exchange, bool waited) {
    const std::string number = std::to_string(key);
    std::string line = number;
    if (!caption.empty() && caption != number) {
        line += ' ' + caption;
    }
    if (!exchange.sent) {
        return line + " not sent\n";
    }
    line += " sent " + text::HexByte(exchange.command);
    if (!waited) {
        return line + '\n';
    }
    if (exchange.reply.empty()) {
        return line + " got nothing\n";
    }
    line += " got";
    for (const std::uint8_t byte : exchange.reply) {
        line += ' ' + text::HexByte(byte);
    }
    return line + '\n';
}

std::string GoneText(const std::string& port, const std::string& device,
                     const serial::PortLoss& loss, std::size_t unsent) {
    std::string text = "comc-send: " + port;
    if (device != port) {
        text += " (" + device + ")";
    }
    text += " went away: ";
    text += serial::EnglishPortLoss(loss);
    if (unsent > 0) {
        text += "; " + std::to_string(unsent) + (unsent == 1 ? " key" : " keys") + " not sent";
    }
    return text + '\n';
}

std::string KeysText(const KeyCaptions& captions, const keypad::LinuxKeyNames& linuxNames) {
    std::string text;
    for (std::size_t k = 0; k < captions.size(); ++k) {
        text += Padded("  " + std::to_string(k), 6) + captions[k];
        if (!linuxNames[k].empty()) {
            text += "  " + linuxNames[k];
        }
        text += '\n';
    }
    return text;
}

std::string MacrosText(const macro::Book& macros, const std::string& captionFile) {
    if (macros.All().empty()) {
        return "the caption file " + captionFile + " has no macros (section MACRO)\n";
    }
    return "the macros are:\n" + MacroLines(macros);
}

std::string ListText(const std::string& captionFile, bool captionFileFound,
                     const KeyCaptions& captions, const macro::Book& macros,
                     const std::vector<serial::PortItem>& ports,
                     const keypad::LinuxKeyNames& linuxNames) {
    std::string text = "caption file: " + captionFile +
                       (captionFileFound ? "" : " (not found: keys show their numbers)") +
                       "\n\nkeys:\n" + KeysText(captions, linuxNames) + "\nmacros:\n";
    text +=
        macros.All().empty() ? "  (none: section MACRO of the caption file)\n" : MacroLines(macros);
    text += "\nports:\n";
    std::size_t itemWidth = 0;
    std::size_t deviceWidth = 0;
    for (const serial::PortItem& port : ports) {
        itemWidth = std::max(itemWidth, port.text.size());
        deviceWidth = std::max(deviceWidth, port.device.size());
    }
    for (const serial::PortItem& port : ports) {
        text += "  " + Padded(port.text, itemWidth + 2) + Padded(port.device, deviceWidth + 2) +
                (port.present ? "present" : "absent");
        // What the panel's list shows beside a port that is there.
        if (port.present && !port.description.empty()) {
            text += "  " + port.description;
        }
        text += '\n';
    }
    return text;
}

} // namespace send
