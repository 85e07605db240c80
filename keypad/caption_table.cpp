#include "keypad/caption_table.h"

#include <utility>

namespace keypad {

namespace {

// What the table spends on a name or an entry besides its text.
constexpr std::size_t EntryOverheadBytes = 64;

} // namespace

std::string NameKey(std::string_view name) {
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    std::string key(name.substr(first, name.find_last_not_of(" \t") - first + 1));
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

EntryTable::EntryTable(const std::vector<CaptionName>& wanted, std::size_t budgetBytes)
    : budget_(budgetBytes) {
    for (const CaptionName& name : wanted) {
        wanted_[NameKey(name.section)].insert(NameKey(name.ident));
    }
    wantedSectionsLeft_ = wanted_.size();
}

Next EntryTable::Section(std::optional<std::string_view> name) {
    if (currentWanted_ != nullptr) {
        --wantedSectionsLeft_; // the first section of its name has ended
    }
    current_ = nullptr;
    currentWanted_ = nullptr;
    currentMissing_ = 0;
    if (name) {
        std::string key = NameKey(*name);
        if (sections_.count(key) == 0) {
            const auto wanted = wanted_.find(key);
            if (wanted != wanted_.end() || Spend(key.size())) {
                current_ = &sections_[std::move(key)];
                if (wanted != wanted_.end()) {
                    currentWanted_ = &wanted->second;
                    currentMissing_ = currentWanted_->size();
                }
                return Next::Entries;
            }
        }
    }
    return Done() ? Next::Stop : Next::NoEntries;
}

Next EntryTable::Entry(std::string_view name, std::string_view value) {
    std::string key = NameKey(name);
    if (current_->count(key) == 0) {
        const bool wanted = currentWanted_ != nullptr && currentWanted_->count(key) != 0;
        if (wanted) {
            --currentMissing_;
        }
        if (wanted || Spend(key.size() + value.size())) {
            current_->emplace(std::move(key), value);
        }
    }
    if (!full_ || currentMissing_ > 0) {
        return Next::Entries;
    }
    // Nothing more of this section would be kept.
    return Done() ? Next::Stop : Next::NoEntries;
}

const std::string* EntryTable::Find(std::string_view section, std::string_view ident) const {
    const auto found = sections_.find(NameKey(section));
    if (found == sections_.end()) {
        return nullptr;
    }
    const auto entry = found->second.find(NameKey(ident));
    return entry != found->second.end() ? &entry->second : nullptr;
}

bool EntryTable::Knows(std::string_view section, std::string_view ident) const {
    if (!full_) {
        return true;
    }
    const auto wanted = wanted_.find(NameKey(section));
    return wanted != wanted_.end() && wanted->second.count(NameKey(ident)) != 0;
}

bool EntryTable::Spend(std::size_t textBytes) {
    if (!full_) {
        spent_ += textBytes + EntryOverheadBytes;
        full_ = spent_ > budget_;
    }
    return !full_;
}

} // namespace keypad
