#include "keypad/caption_file.h"

#include "keypad/byte_source.h"
#include "keypad/profile_reader.h"

#include <unordered_map>
#include <utility>

namespace keypad {

namespace {

// Memory for the entries kept from one pass; a real caption file takes a few
// kilobytes. Past it, lookups the table cannot answer read the file again.
constexpr std::size_t TableBudgetBytes = std::size_t{1} << 20;
// What the table spends on an entry besides its text.
constexpr std::size_t EntryOverheadBytes = 64;

std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Names match without regard to ASCII case.
std::string Key(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

using Entries = std::unordered_map<std::string, std::string>;

// Keeps the first entry of each name in the first section of each name.
class TableSink : public ProfileSink {
public:
    explicit TableSink(std::unordered_map<std::string, Entries>& sections) : sections_(sections) {}

    Next Section(std::optional<std::string_view> name) override {
        current_ = nullptr;
        if (!name) {
            return Next::NoEntries;
        }
        std::string key = Key(*name);
        if (sections_.count(key) != 0) {
            return Next::NoEntries; // only the first section of a name counts
        }
        if (!Spend(key.size())) {
            return Next::Stop;
        }
        current_ = &sections_[std::move(key)];
        return Next::Entries;
    }

    bool Entry(std::string_view name, std::string_view value) override {
        std::string key = Key(name);
        if (current_->count(key) != 0) {
            return true;
        }
        if (!Spend(key.size() + value.size())) {
            return false;
        }
        current_->emplace(std::move(key), value);
        return true;
    }

    bool Full() const { return full_; }

private:
    bool Spend(std::size_t textBytes) {
        spent_ += textBytes + EntryOverheadBytes;
        full_ = spent_ > TableBudgetBytes;
        return !full_;
    }

    std::unordered_map<std::string, Entries>& sections_;
    Entries* current_ = nullptr;
    std::size_t spent_ = 0;
    bool full_ = false;
};

// Looks for one entry, and stops at it or at the end of the first section of
// its section's name.
class LookupSink : public ProfileSink {
public:
    LookupSink(std::string section, std::string ident)
        : section_(std::move(section)), ident_(std::move(ident)) {}

    Next Section(std::optional<std::string_view> name) override {
        if (inside_) {
            return Next::Stop;
        }
        inside_ = name && Key(*name) == section_;
        return inside_ ? Next::Entries : Next::NoEntries;
    }

    bool Entry(std::string_view name, std::string_view value) override {
        if (Key(name) != ident_) {
            return true;
        }
        value_ = std::string(value);
        return false;
    }

    const std::optional<std::string>& Value() const { return value_; }

private:
    std::string section_;
    std::string ident_;
    bool inside_ = false;
    std::optional<std::string> value_;
};

} // namespace

struct CaptionFile::Source {
    std::string path;
    std::unordered_map<std::string, Entries> sections;
    bool complete = true; // false: the table ran out of room, the file holds more
};

CaptionFile::CaptionFile(const std::string& path) : source_(std::make_unique<Source>()) {
    source_->path = path;
    const std::unique_ptr<ByteSource> file = OpenFileSource(path);
    if (!file) {
        return;
    }
    TableSink sink(source_->sections);
    if (!ReadProfile(*file, sink)) {
        // A file that cannot be read to its end gives defaults, not half of it.
        source_->sections.clear();
        return;
    }
    source_->complete = !sink.Full();
}

CaptionFile::~CaptionFile() = default;

std::string CaptionFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) const {
    const std::string sectionKey = Key(Trim(section));
    const std::string identKey = Key(Trim(ident));
    const auto found = source_->sections.find(sectionKey);
    if (found != source_->sections.end()) {
        const auto entry = found->second.find(identKey);
        if (entry != found->second.end()) {
            return entry->second;
        }
    }
    if (!source_->complete) {
        LookupSink sink(sectionKey, identKey);
        const std::unique_ptr<ByteSource> file = OpenFileSource(source_->path);
        if (file && ReadProfile(*file, sink) && sink.Value()) {
            return *sink.Value();
        }
    }
    return defaultValue;
}

} // namespace keypad
