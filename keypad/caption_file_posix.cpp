#include "keypad/caption_file.h"

#include "keypad/caption_file_posix.h"
#include "keypad/profile_text.h"
#include "keypad/text_encoding.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace keypad {

struct CaptionFile::Source {
    std::string text; // the file's contents as UTF-8
};

namespace {

// Reads the start of the regular file at `path` into `bytes`; `cutShort` tells
// whether the file goes on beyond CaptionFileReadLimit. Anything that is not a
// readable regular file (missing, no access, a directory, a FIFO, a device, a
// symlink loop) gives false. A FIFO without a writer must not hold up the start,
// hence the non-blocking open and the type check before any read.
bool ReadStart(const std::string& path, std::string& bytes, bool& cutShort) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    std::size_t got = 0;
    // One byte beyond the limit tells whether the file goes on.
    const std::size_t want = CaptionFileReadLimit + 1;
    constexpr std::size_t Chunk = std::size_t{64} * 1024;
    while (ok && got < want) {
        if (bytes.size() < got + Chunk) {
            bytes.resize(got + Chunk < want ? got + Chunk : want);
        }
        const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    close(fd);
    cutShort = got > CaptionFileReadLimit;
    bytes.resize(ok ? (cutShort ? CaptionFileReadLimit : got) : 0);
    return ok;
}

} // namespace

CaptionFile::CaptionFile(const std::string& path) : source_(std::make_unique<Source>()) {
    std::string bytes;
    bool cutShort = false;
    if (ReadStart(path, bytes, cutShort)) {
        source_->text = DecodeProfileBytes(bytes, cutShort);
    }
}

CaptionFile::~CaptionFile() = default;

std::string CaptionFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) const {
    if (auto value = FindProfileValue(source_->text, section, ident)) {
        return TruncateUtf8(std::move(*value), ProfileValueMaxBytes);
    }
    return defaultValue;
}

} // namespace keypad
