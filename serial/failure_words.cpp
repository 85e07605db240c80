#include "serial/failure_words.h"

#include <initializer_list>
#include <utility>

namespace serial {

namespace {

using Slots = std::initializer_list<std::pair<std::string_view, std::string>>;

// `text` with each {name} of `slots` replaced; what is filled in is not
// looked at again, so a path holding braces stays as it is.
std::string Fill(std::string_view text, Slots slots) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool filled = false;
        if (text[i] == '{') {
            for (const auto& [name, value] : slots) {
                if (text.compare(i + 1, name.size(), name) == 0 &&
                    text.substr(i + 1 + name.size(), 1) == "}") {
                    out += value;
                    i += name.size() + 2;
                    filled = true;
                    break;
                }
            }
        }
        if (!filled) {
            out += text[i++];
        }
    }
    return out;
}

} // namespace

std::string OpenFailureCause(const OpenFailure& failure, const OpenFailureWords& words) {
    switch (failure.fault) {
    case OpenFault::Missing:
        return std::string(words.missing);
    case OpenFault::NoAccess:
        return failure.group.empty() ? std::string(words.noAccess)
                                     : Fill(words.noAccessGroup, {{"group", failure.group}});
    case OpenFault::InUse: {
        if (failure.holderPid == 0) {
            return std::string(words.inUse);
        }
        const std::string process =
            Fill(words.holderProcess, {{"pid", std::to_string(failure.holderPid)}});
        const std::string holder =
            failure.holderProgram.empty()
                ? process
                : Fill(words.holderProgram,
                       {{"program", failure.holderProgram}, {"process", process}});
        return Fill(words.inUseBy, {{"holder", holder}});
    }
    case OpenFault::NotSerial:
        return std::string(words.notSerial);
    case OpenFault::LineRefused:
        return std::string(words.lineRefused);
    case OpenFault::LockUnreadable:
        return Fill(words.lockUnreadable, {{"lock", failure.lockFile}});
    case OpenFault::LinkLoop:
        return std::string(words.linkLoop);
    case OpenFault::NameTooLong:
        return std::string(words.nameTooLong);
    case OpenFault::None:
    case OpenFault::Other:
        break;
    }
    return std::string(words.other);
}

} // namespace serial
