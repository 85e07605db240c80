#include "tools/comc-unit/options.h"

#include <cerrno>
#include <cstdlib>

namespace unit {

namespace {

bool ParseNumber(const std::string& text, int base, unsigned long max, unsigned long& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(text.c_str(), &end, base);
    if (errno != 0 || end == text.c_str() || *end != '\0' || n > max) {
        return false;
    }
    value = n;
    return true;
}

bool ParseByte(std::string text, std::uint8_t& byte) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
    }
    unsigned long n = 0;
    if (text.empty() || text.size() > 2 || !ParseNumber(text, 16, 0xFF, n)) {
        return false;
    }
    byte = static_cast<std::uint8_t>(n);
    return true;
}

} // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        const auto eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
        }
        const auto takeValue = [&]() -> bool {
            if (value) {
                return true;
            }
            if (i + 1 >= args.size()) {
                result.error = name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        const auto bad = [&](const char* what) {
            result.error = name + ": " + what + ", got '" + *value + "'";
        };
        unsigned long n = 0;
        if (name == "-h" || name == "--help") {
            o.help = true;
        } else if (name == "--version" && !value) {
            o.version = true;
        } else if (name == "--silent" && !value) {
            o.silent = true;
        } else if (name == "--reply") {
            if (!takeValue()) {
                break;
            }
            std::uint8_t byte = 0;
            if (!ParseByte(*value, byte)) {
                bad("expected a byte in hex (00 to FF)");
                break;
            }
            o.replyByte = byte;
        } else if (name == "--burst") {
            if (!takeValue()) {
                break;
            }
            if (!ParseNumber(*value, 10, 65536, n) || n == 0) {
                bad("expected a count from 1 to 65536");
                break;
            }
            o.burst = static_cast<unsigned>(n);
        } else if (name == "--delay" || name == "--gap") {
            if (!takeValue()) {
                break;
            }
            if (!ParseNumber(*value, 10, 3600000, n)) {
                bad("expected milliseconds from 0 to 3600000");
                break;
            }
            (name == "--delay" ? o.delayMs : o.gapMs) = static_cast<unsigned>(n);
        } else if (name == "--count") {
            if (!takeValue()) {
                break;
            }
            if (!ParseNumber(*value, 10, 1000000000, n) || n == 0) {
                bad("expected a count of at least 1");
                break;
            }
            o.count = n;
        } else {
            result.error = args[i].size() > 1 && args[i][0] == '-'
                               ? "unknown option " + args[i]
                               : "unexpected argument " + args[i];
            break;
        }
    }
    return result;
}

std::string UsageText() {
    return R"(usage: comc-unit [--reply HEX] [--burst N] [--delay MS] [--gap MS] [--silent]
                 [--count N]
       comc-unit --help | --version

Plays the remote-control unit on a pseudo-terminal, for trying the panel
without serial hardware.

Prints the device the panel must open (e.g. /dev/pts/3) alone on the first
line, then one line per byte: the time, "rx" and the command byte in hex with
the work mode and key it stands for, or "tx" and a byte sent back. By default
every command byte is answered with the same byte.

Map the device in the panel's caption file (section PORT, e.g. COM1=/dev/pts/3).
The panel may close and reopen the port as often as it likes.

Options:
  --reply HEX    answer with this byte (00 to FF) instead of the command byte
  --burst N      answer each command byte with N bytes, counting up from the
                 reply byte (--reply 10 --burst 3 sends 10 11 12)
  --delay MS     wait MS milliseconds before answering
  --gap MS       send the bytes of an answer MS milliseconds apart, as a
                 slow unit does (--burst 3 --gap 20 sends 3 bytes in 40 ms)
  --silent       answer nothing
  --count N      exit after N bytes have arrived and been answered
  --help         print this help, then exit
  --version      print the version, then exit

Stops cleanly on SIGINT (Ctrl+C) or SIGTERM. Exit status: 0 after a stop or
the counted bytes, 1 when the pseudo-terminal fails, 2 on a bad option.
)";
}

} // namespace unit
