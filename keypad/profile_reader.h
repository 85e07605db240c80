// Reading an INI file the way the Windows profile functions read one, in one
// streaming pass (two when the encoding has to be found first), in memory that
// does not grow with the file.
//
// Encoding: a UTF-8 or UTF-16LE byte-order mark decides; otherwise the file is
// UTF-8 when all of it is valid UTF-8, and in the legacy code page otherwise
// (legacy_code_page.h). Names and values come out as UTF-8; invalid sequences
// become U+FFFD (in the legacy code page, as that header says).
//
// Lines end at LF, CR or CRLF. A line whose first non-blank character is ';'
// is a comment; one that starts with '[' is a section header when a ']'
// follows, the name between them trimmed of blanks (spaces, tabs), and is
// ignored otherwise; any other line with a '=' is an entry: the name before
// the first '=', the value after it, both trimmed. One pair of matching quotes
// (" or ') around the value is removed; a NUL ends it; and it keeps at most
// ProfileValueMaxBytes of the file's own bytes (2 or 4 per character in a
// UTF-16 file), never part of a character.
#pragma once

#include "keypad/byte_source.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace keypad {

// The profile functions' 2048-byte buffer, less its terminator.
constexpr std::size_t ProfileValueMaxBytes = 2047;

// Of each section header and entry name, and of each value before its cut,
// this many bytes are kept; a longer name matches nothing.
constexpr std::size_t ProfileFieldKeptBytes = 4096;

// What a reading pass does next after a section header or an entry.
enum class Next { Entries, NoEntries, Stop };

class ProfileSink {
public:
    virtual ~ProfileSink() = default;
    // A section header; no name when it is too long to match any. The answer
    // says whether the entries under it are wanted.
    virtual Next Section(std::optional<std::string_view> name) = 0;
    // An entry under a wanted section. The answer says whether the entries
    // after it in its section are wanted too.
    virtual Next Entry(std::string_view name, std::string_view value) = 0;
    // The line (from 1) the next Entry stands on, for a sink that names it
    // to the user; lines end as the reader ends them.
    virtual void EntryLine(std::size_t line) { (void)line; }
};

// How much of the file is read at a time.
constexpr std::size_t ProfileChunkBytes = std::size_t{64} * 1024;

// Reads `source` from its start into `sink`, `chunkBytes` (at least 1) at a
// time; false when reading failed.
bool ReadProfile(ByteSource& source, ProfileSink& sink, std::size_t chunkBytes = ProfileChunkBytes);

} // namespace keypad
