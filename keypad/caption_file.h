// The key caption file: an INI file beside the executable, read only.
#pragma once

#include <memory>
#include <string>

namespace keypad {

// The executable's path with its extension changed to ".ini", or ".ini"
// appended when the file name has none.
std::string CaptionFilePath(const std::string& exePath);

// The caption file the program reads: the first that exists of the file beside
// the executable (CaptionFilePath) and the platform's per-user and system-wide
// places; the file beside the executable when none exists. Files are not merged.
std::string FindCaptionFile(const std::string& exePath);

// Reads entries the way the Windows profile functions do (profile_reader.h),
// the same on every platform: section and entry names match without regard to
// case, the first match wins, a value is at most 2047 of the file's bytes.
// The file is read once, when the object is made, whatever its size, in
// memory that does not grow with it; only a file with over a megabyte of
// entries, more than are kept, is read again for a name not among them.
// Values come back as UTF-8. Anything that is not a readable regular file
// gives every default.
class CaptionFile {
public:
    explicit CaptionFile(const std::string& path);
    ~CaptionFile();
    CaptionFile(const CaptionFile&) = delete;
    CaptionFile& operator=(const CaptionFile&) = delete;

    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const;

    struct Source;

private:
    std::unique_ptr<Source> source_;
};

} // namespace keypad
