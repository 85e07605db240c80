// Macros: named sequences of keys and pauses, written in the caption file's
// section MACRO, one per line:
//
//     看电视=电源, wait 2000, 信号源, 音量-*3
//
// A step is a key (macro::StepKey), a key followed by "*N" (N times, 1 to
// MaxTimes), "wait MS" (a pause, 0 to MaxPauseMs), "gap MS" (the pause
// between this macro's sends from there on), or another macro's name (that
// macro's steps, "*N" too), at most MaxDepth macros deep. Keys go out in
// send-code mode: learning needs someone at the unit with the original
// remote, for as long as it takes, which no timed sequence can stand in for.
//
// Every fault is found when the file is read and named with the file, the
// line and why; a macro with one is kept, refused whenever it is asked for,
// and the others work.
#pragma once

#include "macro/plan.h"
#include "macro/step_key.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace macro {

// Between two sends with no wait written between them: long enough for the
// unit to send a whole code (up to about 135 ms: Sony's three frames; NEC's
// is 68 ms) and for a receiver to hear silence longer than a held key's
// repeat period (108 ms in NEC, 114 ms in RC-5), so each send is a new press.
constexpr unsigned DefaultGapMs = 250;
constexpr unsigned MaxPauseMs = 60000;
constexpr unsigned MaxTimes = 100;
// A macro that uses no other is one deep.
constexpr std::size_t MaxDepth = 4;
// What one macro may come to once its nested macros and counts are spelt
// out: this many sends, and this many waits as written (as often as they
// are spelt out); the gaps between sends come on top.
constexpr std::size_t MaxSends = 1000;
// Entries of section MACRO beyond this are left out (and said so).
constexpr std::size_t MaxMacros = 1000;

struct Macro {
    std::string name; // as written
    std::size_t line = 0;
    // Sends with the pauses between them spelt out: between two sends, the
    // waits written between them, or the gap when there are none; the waits
    // before the first send and after the last stand as written.
    std::vector<Step> plan;
    // Why it is refused ("comc.ini:4: 看电视: ..."); empty when it runs.
    std::string error;
};

// An entry of section MACRO, as the file has it.
struct Entry {
    std::string name;
    std::string value;
    std::size_t line = 0;
};

// Section MACRO: its entries, the first of a name in the file's order; the
// later ones of a name already taken, which count for nothing; and how many
// were left out past MaxMacros.
struct Section {
    std::vector<Entry> entries;
    std::vector<Entry> repeated;
    std::size_t leftOut = 0;
};

class Book {
public:
    Book() = default;
    // `file` names the file in faults; `gapMs` is the gap of a macro that
    // sets none.
    Book(const std::string& file, const Section& section, const KeyNames& keys,
         unsigned gapMs = DefaultGapMs);

    // By name, without regard to ASCII case; null when there is none.
    const Macro* Find(std::string_view name) const;
    // In the file's order.
    const std::vector<Macro>& All() const { return macros_; }
    // Every fault found, one line each, for the log: the refused macros' and
    // the entries that are no macro at all.
    const std::vector<std::string>& Faults() const { return faults_; }
    // The gap of a macro that sets none, which also keeps two runs apart.
    unsigned GapMs() const { return gapMs_; }

private:
    std::vector<Macro> macros_;
    std::vector<std::string> faults_;
    unsigned gapMs_ = DefaultGapMs;
};

} // namespace macro
