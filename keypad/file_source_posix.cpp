#include "keypad/byte_source.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keypad {

namespace {

class PosixFile : public ByteSource {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override { close(fd_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    long long Read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = read(fd_, buffer, size);
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    }
    bool Rewind() override { return lseek(fd_, 0, SEEK_SET) == 0; }

private:
    int fd_;
};

} // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
    // A FIFO without a writer must not hold up the start, hence the
    // non-blocking open and the type check before any read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<PosixFile>(fd);
}

} // namespace keypad
