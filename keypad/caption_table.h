// What one reading pass (profile_reader.h) keeps of a caption file for the
// lookups that follow, by the profile functions' rules: names match without
// regard to ASCII case after their surrounding blanks are trimmed; the first
// section of a name counts, and in it the first entry of a name.
//
// Its memory is bounded whatever the file holds: the value of every wanted
// name is kept, found wherever it is; other entries only while they fit in
// the budget. Once they no longer fit and the first section of each wanted
// name's section is behind it, it stops the pass.
#pragma once

#include "keypad/profile_reader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace keypad {

// An entry a caller will look up: its section's name and its own.
struct CaptionName {
    std::string section;
    std::string ident;
};

// How a name is matched: trimmed of blanks, ASCII letters in lower case.
std::string NameKey(std::string_view name);

class EntryTable : public ProfileSink {
public:
    EntryTable(const std::vector<CaptionName>& wanted, std::size_t budgetBytes);

    Next Section(std::optional<std::string_view> name) override;
    Next Entry(std::string_view name, std::string_view value) override;

    // The value the pass found for entry `ident` of section `section`, or null.
    const std::string* Find(std::string_view section, std::string_view ident) const;
    // Whether Find's answer is the file's: always for a wanted name, and for
    // every name when all of the file's entries fitted.
    bool Knows(std::string_view section, std::string_view ident) const;

private:
    using Names = std::unordered_set<std::string>;
    using Entries = std::unordered_map<std::string, std::string>;

    bool Spend(std::size_t textBytes);
    bool Done() const { return full_ && wantedSectionsLeft_ == 0; }

    std::unordered_map<std::string, Names> wanted_; // entry keys by section key
    std::unordered_map<std::string, Entries> sections_;
    Entries* current_ = nullptr;           // the section being read, if its entries count
    const Names* currentWanted_ = nullptr; // what is wanted of it
    std::size_t currentMissing_ = 0;       // how much of that it has not shown yet
    std::size_t wantedSectionsLeft_ = 0;   // wanted sections not yet read to their end
    std::size_t budget_;
    std::size_t spent_ = 0;
    bool full_ = false; // an entry did not fit: the table is not the whole file
};

} // namespace keypad
