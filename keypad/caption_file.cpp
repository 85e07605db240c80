#include "keypad/caption_file.h"

#include "keypad/byte_source.h"
#include "keypad/key_caption.h"
#include "keypad/profile_reader.h"

#include <utility>

namespace keypad {

namespace {

// Memory for the entries no caller asked for; a real caption file takes a few
// kilobytes.
constexpr std::size_t TableBudgetBytes = std::size_t{1} << 20;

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
        inside_ = name && NameKey(*name) == section_;
        return inside_ ? Next::Entries : Next::NoEntries;
    }

    Next Entry(std::string_view name, std::string_view value) override {
        if (NameKey(name) != ident_) {
            return Next::Entries;
        }
        value_ = std::string(value);
        return Next::Stop;
    }

    const std::optional<std::string>& Value() const { return value_; }

private:
    std::string section_;
    std::string ident_;
    bool inside_ = false;
    std::optional<std::string> value_;
};

// One pass for two sinks: each gets what it asks for, and the pass ends when
// both have had enough.
class TeeSink : public ProfileSink {
public:
    TeeSink(ProfileSink& first, ProfileSink& second) : sinks_{&first, &second} {}

    Next Section(std::optional<std::string_view> name) override {
        for (std::size_t i = 0; i < 2; ++i) {
            if (next_[i] != Next::Stop) {
                next_[i] = sinks_[i]->Section(name);
            }
        }
        return Combined();
    }

    void EntryLine(std::size_t line) override {
        for (ProfileSink* sink : sinks_) {
            sink->EntryLine(line);
        }
    }

    Next Entry(std::string_view name, std::string_view value) override {
        for (std::size_t i = 0; i < 2; ++i) {
            if (next_[i] == Next::Entries) {
                next_[i] = sinks_[i]->Entry(name, value);
            }
        }
        return Combined();
    }

private:
    Next Combined() const {
        if (next_[0] == Next::Entries || next_[1] == Next::Entries) {
            return Next::Entries;
        }
        return next_[0] == Next::Stop && next_[1] == Next::Stop ? Next::Stop : Next::NoEntries;
    }

    ProfileSink* sinks_[2];
    Next next_[2] = {Next::NoEntries, Next::NoEntries};
};

} // namespace

struct CaptionFile::Source {
    Source(std::string path, const std::vector<CaptionName>& wanted)
        : path(std::move(path)), table(wanted, TableBudgetBytes) {}

    std::string path;
    EntryTable table;
    bool read = false; // false: missing, or not readable to its end
};

CaptionFile::CaptionFile(const std::string& path) : CaptionFile(path, KeypadNames()) {}

CaptionFile::CaptionFile(const std::string& path, const std::vector<CaptionName>& wanted)
    : source_(std::make_unique<Source>(path, wanted)) {
    // A file that cannot be read to its end gives defaults, not half of it.
    if (const std::unique_ptr<ByteSource> file = OpenFileSource(path)) {
        source_->read = ReadProfile(*file, source_->table);
    }
}

CaptionFile::CaptionFile(const std::string& path, const std::vector<CaptionName>& wanted,
                         ProfileSink& also)
    : source_(std::make_unique<Source>(path, wanted)) {
    if (const std::unique_ptr<ByteSource> file = OpenFileSource(path)) {
        TeeSink both(source_->table, also);
        source_->read = ReadProfile(*file, both);
    }
}

bool CaptionFile::Read() const {
    return source_->read;
}

CaptionFile::~CaptionFile() = default;

std::string CaptionFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) const {
    if (!source_->read) {
        return defaultValue;
    }
    if (const std::string* value = source_->table.Find(section, ident)) {
        return *value;
    }
    if (source_->table.Knows(section, ident)) {
        return defaultValue;
    }
    LookupSink sink(NameKey(section), NameKey(ident));
    const std::unique_ptr<ByteSource> file = OpenFileSource(source_->path);
    if (file && ReadProfile(*file, sink) && sink.Value()) {
        return *sink.Value();
    }
    return defaultValue;
}

} // namespace keypad
