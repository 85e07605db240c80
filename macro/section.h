// Section MACRO of a caption file, entry by entry with their lines.
#pragma once

#include "keypad/byte_source.h"
#include "keypad/profile_reader.h"
#include "macro/book.h"

#include <optional>
#include <string_view>
#include <unordered_set>

#include <string>
#include <vector>

namespace macro {

// Collects the first section named MACRO (any case) from a reading pass of
// the caption file's rules: on its own (ReadSection), or beside the pass
// that reads the captions (keypad::CaptionFile's `also`).
class SectionSink : public keypad::ProfileSink {
public:
    keypad::Next Section(std::optional<std::string_view> name) override;
    void EntryLine(std::size_t line) override { line_ = line; }
    keypad::Next Entry(std::string_view name, std::string_view value) override;

    const macro::Section& Result() const { return section_; }

private:
    macro::Section section_;
    std::unordered_set<std::string> names_;
    bool inside_ = false;
    std::size_t line_ = 0;
};

// The first section named MACRO, read from `source`; nothing when there is
// none or reading failed.
Section ReadSection(keypad::ByteSource& source);

} // namespace macro
