#include "macro/section.h"

#include "keypad/caption_table.h"
#include "keypad/profile_reader.h"

#include <unordered_set>

namespace macro {

namespace {

constexpr const char* SectionName = "macro";

class SectionSink : public keypad::ProfileSink {
public:
    explicit SectionSink(macro::Section& section) : section_(section) {}

    keypad::Next Section(std::optional<std::string_view> name) override {
        if (inside_) {
            return keypad::Next::Stop; // only the first section of the name counts
        }
        inside_ = name && keypad::NameKey(*name) == SectionName;
        return inside_ ? keypad::Next::Entries : keypad::Next::NoEntries;
    }

    void EntryLine(std::size_t line) override { line_ = line; }

    keypad::Next Entry(std::string_view name, std::string_view value) override {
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

private:
    macro::Section& section_;
    std::unordered_set<std::string> names_;
    bool inside_ = false;
    std::size_t line_ = 0;
};

} // namespace

Section ReadSection(keypad::ByteSource& source) {
    Section section;
    SectionSink sink(section);
    if (!keypad::ReadProfile(source, sink)) {
        return {};
    }
    return section;
}

} // namespace macro
