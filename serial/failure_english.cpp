#include "serial/failure_english.h"

#include "serial/failure_words.h"

namespace serial {

namespace {

constexpr OpenFailureWords English{
    "no such device; a USB serial adapter may have been unplugged",
    "permission denied",
    "permission denied; the device belongs to group {group}: run sudo usermod -aG {group} "
    "$USER, then log in again",
    "another program holds it (comcd running as a service, for one: stop it first, or use "
    "another port)",
    "another program holds it ({holder})",
    "process {pid}",
    "{program}, {process}",
    "not a serial device",
    "the device refused the unit's line settings",
    "the lock file {lock} names no process that can be made out; if no program uses the "
    "port, remove it",
    "too many symbolic links, or a loop of them, in the path",
    "the device's path is too long",
    "it failed",
};

} // namespace

std::string EnglishOpenFailure(const OpenFailure& failure) {
    std::string text = OpenFailureCause(failure, English);
    if (!failure.message.empty()) {
        text += " (system: " + failure.message + ")";
    }
    return text;
}

std::string EnglishPortLoss(const PortLoss& loss) {
    return loss.message.empty() ? "the device hung up (pulled out?)" : loss.message;
}

} // namespace serial
