// Where the caption file reader takes its bytes from: a file, or memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace keypad {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `buffer`: how many came, 0 at the end, -1 when
    // reading failed.
    virtual long long Read(char* buffer, std::size_t size) = 0;
    // Back to the first byte; false when that failed.
    virtual bool Rewind() = 0;
};

// The regular file at `path` (UTF-8), open for reading; nothing for anything
// else: a missing or unreadable file, a directory, a FIFO, a device, a symlink
// loop. Opening never waits on a writer.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);

// Bytes held in memory, for the fuzzer and the tests.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    long long Read(char* buffer, std::size_t size) override {
        const std::size_t n = size < bytes_.size() - pos_ ? size : bytes_.size() - pos_;
        if (n > 0) {
            std::memcpy(buffer, bytes_.data() + pos_, n);
        }
        pos_ += n;
        return static_cast<long long>(n);
    }
    bool Rewind() override {
        pos_ = 0;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

} // namespace keypad
