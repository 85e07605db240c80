// The key caption file: an INI file beside the executable, read only.
#pragma once

#include "keypad/caption_table.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keypad {

// The executable's path with its extension changed to ".ini", or ".ini"
// appended when the file name has none.
std::string CaptionFilePath(const std::string& exePath);

// The caption file the program reads: the first that is a file of the one
// beside the executable (CaptionFilePath) and the platform's per-user and
// system-wide places; the one beside the executable when none is. Files are
// not merged.
std::string FindCaptionFile(const std::string& exePath);

// The caption file a program beside the panel reads (comc-send, comcd):
// `given` when there is one (its --caption-file), else the panel's own.
// Empty when `given` names no file.
std::string PanelCaptionFile(const std::optional<std::string>& given);

// Reads entries the way the Windows profile functions do (profile_reader.h),
// the same on every platform: section and entry names match without regard to
// case, the first match wins, a value is at most 2047 of the file's bytes.
// Values come back as UTF-8. Anything that is not a readable regular file
// gives every default.
//
// The file is read once, when the object is made, whatever its size, in
// memory that does not grow with it (caption_table.h). The names the caller
// says it wants are answered from that pass wherever they stand in the file;
// any other name is too while the file's entries fit in a megabyte, and past
// that costs a pass of its own.
class CaptionFile {
public:
    // Wants what every program reads at its start: KeypadNames (key_caption.h).
    explicit CaptionFile(const std::string& path);
    // Wants the names in `wanted`, and no others.
    CaptionFile(const std::string& path, const std::vector<CaptionName>& wanted);
    // The same, and `also` is handed the file in the same pass, as ReadProfile
    // would hand it over. (A constructor of its own, so a program that reads
    // nothing more, the panel, carries none of the pass for two.)
    CaptionFile(const std::string& path, const std::vector<CaptionName>& wanted, ProfileSink& also);
    ~CaptionFile();
    CaptionFile(const CaptionFile&) = delete;
    CaptionFile& operator=(const CaptionFile&) = delete;

    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const;

    // False when the file is missing or could not be read to its end (what
    // `also` got of it then counts for nothing).
    bool Read() const;

    struct Source;

private:
    std::unique_ptr<Source> source_;
};

} // namespace keypad
