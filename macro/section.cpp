#include "macro/section.h"

#include "keypad/caption_table.h"

namespace macro {

namespace {

constexpr const char* SectionName = "macro";

} // namespace

keypad::Next SectionSink::Section(std::optional<std::string_view> name) {
    if (inside_) {
        return keypad::Next::Stop; // only the first section of the name counts
    }
    inside_ = name && keypad::NameKey(*name) == SectionName;
    return inside_ ? keypad::Next::Entries : keypad::Next::NoEntries;
}

keypad::Next SectionSink::Entry(std::string_view name, std::string_view value) {
    if (section_.entries.size() + section_.repeated.size() >= MaxMacros) {
        ++section_.leftOut;
        return keypad::Next::Entries;
    }
    macro::Entry entry{std::string(name), std::string(value), line_};
    if (names_.insert(keypad::NameKey(name)).second) {
        section_.entries.push_back(std::move(entry));
    } else {
        section_.repeated.push_back(std::move(entry));
    }
    return keypad::Next::Entries;
}

Section ReadSection(keypad::ByteSource& source) {
    SectionSink sink;
    if (!keypad::ReadProfile(source, sink)) {
        return {};
    }
    return sink.Result();
}

} // namespace macro
