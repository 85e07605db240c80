// libFuzzer target for the caption file reader: from a file's bytes to the
// sections and entries it holds. Decoding, splitting into lines and fields and
// the cut to the profile functions' buffer must never crash, and what comes out
// must keep the reader's promises, which are checked here: valid UTF-8, one
// line, no NUL in a value, at most 2047 of the file's bytes in a value, and the
// same result however the file is cut into reads. The table the caption file
// keeps from its one pass must answer as a lookup of its own would, for every
// name it wanted and, while the file fits, for every other.
#include "keypad/byte_source.h"
#include "keypad/caption_table.h"
#include "keypad/profile_reader.h"
#include "macro/book.h"
#include "macro/section.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {
void Require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "caption file reader broke its promise: %s\n", promise);
        std::abort();
    }
}

// Well-formed UTF-8: no overlong forms, surrogates or values beyond U+10FFFF.
// Written apart from the decoder on purpose, so the two do not share a mistake.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + length > s.size()) {
            return false;
        }
        for (std::size_t j = 1; j < length; ++j) {
            const auto next = static_cast<unsigned char>(s[i + j]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Everything one pass reports, in order, checked as it comes.
class Recorder : public keypad::ProfileSink {
public:
    explicit Recorder(std::size_t stopAfter) : stopAfter_(stopAfter) {}

    keypad::Next Section(std::optional<std::string_view> name) override {
        if (name) {
            Require(IsValidUtf8(*name), "a section name is valid UTF-8");
            Require(name->find_first_of("\r\n") == std::string_view::npos,
                    "a section name is one line");
        }
        log_ += "[" + std::string(name.value_or("(too long)")) + "]\n";
        // Every other section's entries, to follow both ways through a file.
        return ++sections_ % 2 == 1 ? keypad::Next::Entries : keypad::Next::NoEntries;
    }

    keypad::Next Entry(std::string_view name, std::string_view value) override {
        Require(IsValidUtf8(name) && IsValidUtf8(value), "names and values are valid UTF-8");
        Require(name.find_first_of("\r\n=") == std::string_view::npos,
                "a name is one line and ends at '='");
        Require(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
                "a value is one line and ends at a NUL");
        // One stored byte becomes at most three bytes of UTF-8 (U+FFFD).
        Require(value.size() <= 3 * keypad::ProfileValueMaxBytes, "a value is cut at 2047 bytes");
        log_ += std::string(name) + "=" + std::string(value) + "\n";
        return ++entries_ < stopAfter_ ? keypad::Next::Entries : keypad::Next::Stop;
    }

    const std::string& Log() const { return log_; }

private:
    std::size_t stopAfter_;
    std::size_t sections_ = 0;
    std::size_t entries_ = 0;
    std::string log_;
};

std::string Read(std::string_view bytes, std::size_t chunkBytes, std::size_t stopAfter) {
    keypad::MemorySource source(bytes);
    Recorder recorder(stopAfter);
    Require(keypad::ReadProfile(source, recorder, chunkBytes), "memory never fails to read");
    return recorder.Log();
}

// Every section header and entry of a file, in order, for lookups done the
// plain way: the first section of the name, the first entry of the name in it.
class Catalogue : public keypad::ProfileSink {
public:
    struct Line {
        bool header;
        std::optional<std::string> name;
        std::string value;
    };

    keypad::Next Section(std::optional<std::string_view> name) override {
        lines_.push_back({true, name ? std::optional<std::string>(*name) : std::nullopt, {}});
        return keypad::Next::Entries;
    }
    keypad::Next Entry(std::string_view name, std::string_view value) override {
        lines_.push_back({false, std::string(name), std::string(value)});
        return keypad::Next::Entries;
    }

    const std::vector<Line>& Lines() const { return lines_; }

    std::optional<std::string> LookUp(const std::string& section, const std::string& ident) const {
        std::size_t i = 0;
        while (i < lines_.size() &&
               !(lines_[i].header && lines_[i].name && Lower(*lines_[i].name) == Lower(section))) {
            ++i;
        }
        for (++i; i < lines_.size() && !lines_[i].header; ++i) {
            if (Lower(*lines_[i].name) == Lower(ident)) {
                return lines_[i].value;
            }
        }
        return std::nullopt;
    }

private:
    static std::string Lower(std::string text) {
        for (char& c : text) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return text;
    }

    std::vector<Line> lines_;
};

// The table after one pass with a small budget (so that it fills) or a large
// one, wanting every other name the file has and one it has not, against the
// plain lookup of each name.
void CheckTable(std::string_view bytes, std::size_t chunkBytes, std::uint8_t choice) {
    keypad::MemorySource source(bytes);
    Catalogue catalogue;
    Require(keypad::ReadProfile(source, catalogue, chunkBytes), "memory never fails to read");
    std::vector<keypad::CaptionName> names;
    std::string section;
    for (const Catalogue::Line& line : catalogue.Lines()) {
        if (line.header) {
            section = line.name.value_or("");
        } else if (names.size() < 64) {
            names.push_back({section, *line.name});
            names.push_back({section, *line.name + "x"});
        }
    }
    std::vector<keypad::CaptionName> wanted;
    for (std::size_t i = choice % 2; i < names.size(); i += 2) {
        wanted.push_back(names[i]);
    }
    const std::size_t budgets[] = {0, 300, std::size_t{1} << 20};
    keypad::EntryTable table(wanted, budgets[choice % 3]);
    keypad::MemorySource again(bytes);
    Require(keypad::ReadProfile(again, table, chunkBytes), "memory never fails to read");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const keypad::CaptionName& name = names[i];
        const bool isWanted = i % 2 == choice % 2;
        Require(!isWanted || table.Knows(name.section, name.ident), "a wanted name is known");
        // An entry or header takes two bytes of the file at least, and the
        // table counts 64 bytes for it besides its text, at most three times
        // the bytes it came from.
        const bool fits = budgets[choice % 3] >= 100 * bytes.size() + 1000;
        Require(!fits || table.Knows(name.section, name.ident),
                "every name is known while the file fits");
        if (table.Knows(name.section, name.ident)) {
            const std::string* found = table.Find(name.section, name.ident);
            const std::optional<std::string> plain = catalogue.LookUp(name.section, name.ident);
            Require(found ? plain && *found == *plain : !plain,
                    "the table answers as a lookup of its own");
        }
    }
}

// Whatever section MACRO holds, each macro either runs or says why not, with
// its file and line; what runs stays within the limits and names real keys.
void CheckMacros(std::string_view bytes) {
    keypad::MemorySource source(bytes);
    macro::KeyCaptions captions;
    for (int k = 0; k < keypad::KEY_COUNT; ++k) {
        captions[static_cast<std::size_t>(k)] = k % 3 == 0 ? "k" + std::to_string(k) : "";
    }
    const macro::Book book("f.ini", macro::ReadSection(source), {captions, {}});
    Require(book.All().size() <= macro::MaxMacros, "at most MaxMacros macros");
    for (const macro::Macro& m : book.All()) {
        Require(m.line >= 1, "a macro has its line");
        if (!m.error.empty()) {
            Require(m.plan.empty() &&
                        m.error.rfind("f.ini:" + std::to_string(m.line) + ": ", 0) == 0,
                    "a refused macro sends nothing and names its file and line");
            continue;
        }
        const auto sends = std::count_if(m.plan.begin(), m.plan.end(), [](const macro::Step& s) {
            return s.kind == macro::Step::Kind::Send;
        });
        Require(static_cast<std::size_t>(sends) <= macro::MaxSends &&
                    m.plan.size() <= 2 * macro::MaxSends + 1,
                "a plan within its limit");
        for (std::size_t i = 0; i < m.plan.size(); ++i) {
            const macro::Step& step = m.plan[i];
            if (step.kind == macro::Step::Kind::Send) {
                Require(step.key >= 0 && step.key < keypad::KEY_COUNT, "a send names a key");
            } else {
                Require(step.ms > 0 && (i == 0 || m.plan[i - 1].kind == macro::Step::Kind::Send),
                        "pauses are merged and never empty");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string whole = Read(bytes, keypad::ProfileChunkBytes, SIZE_MAX);
    // Reads of a few bytes split characters, marks and line ends everywhere.
    const std::size_t small = size > 0 ? 1 + data[size - 1] % 7 : 1;
    Require(Read(bytes, small, SIZE_MAX) == whole, "the same whatever the reads");
    // Stopping early gives the start of the same entries.
    const std::string start = Read(bytes, small, 3);
    Require(whole.compare(0, start.size(), start) == 0, "stopping keeps what came before");
    CheckTable(bytes, small, size > 1 ? data[size - 2] : 0);
    CheckMacros(bytes);
    return 0;
}
