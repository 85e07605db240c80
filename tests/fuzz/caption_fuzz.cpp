// libFuzzer target for the caption file reader: from a file's bytes to the
// sections and entries it holds. Decoding, splitting into lines and fields and
// the cut to the profile functions' buffer must never crash, and what comes out
// must keep the reader's promises, which are checked here: valid UTF-8, one
// line, no NUL in a value, at most 2047 of the file's bytes in a value, and the
// same result however the file is cut into reads.
#include "keypad/byte_source.h"
#include "keypad/profile_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {
void Require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "caption file reader broke its promise: %s\n", promise);
        std::abort();
    }
}

// Well-formed UTF-8: no overlong forms, surrogates or values beyond U+10FFFF.
// Written apart from the decoder on purpose, so the two do not share a mistake.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + length > s.size()) {
            return false;
        }
        for (std::size_t j = 1; j < length; ++j) {
            const auto next = static_cast<unsigned char>(s[i + j]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Everything one pass reports, in order, checked as it comes.
class Recorder : public keypad::ProfileSink {
public:
    explicit Recorder(std::size_t stopAfter) : stopAfter_(stopAfter) {}

    keypad::Next Section(std::optional<std::string_view> name) override {
        if (name) {
            Require(IsValidUtf8(*name), "a section name is valid UTF-8");
            Require(name->find_first_of("\r\n") == std::string_view::npos,
                    "a section name is one line");
        }
        log_ += "[" + std::string(name.value_or("(too long)")) + "]\n";
        // Every other section's entries, to follow both ways through a file.
        return ++sections_ % 2 == 1 ? keypad::Next::Entries : keypad::Next::NoEntries;
    }

    bool Entry(std::string_view name, std::string_view value) override {
        Require(IsValidUtf8(name) && IsValidUtf8(value), "names and values are valid UTF-8");
        Require(name.find_first_of("\r\n=") == std::string_view::npos,
                "a name is one line and ends at '='");
        Require(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
                "a value is one line and ends at a NUL");
        // One stored byte becomes at most three bytes of UTF-8 (U+FFFD).
        Require(value.size() <= 3 * keypad::ProfileValueMaxBytes, "a value is cut at 2047 bytes");
        log_ += std::string(name) + "=" + std::string(value) + "\n";
        return ++entries_ < stopAfter_;
    }

    const std::string& Log() const { return log_; }

private:
    std::size_t stopAfter_;
    std::size_t sections_ = 0;
    std::size_t entries_ = 0;
    std::string log_;
};

std::string Read(std::string_view bytes, std::size_t chunkBytes, std::size_t stopAfter) {
    keypad::MemorySource source(bytes);
    Recorder recorder(stopAfter);
    Require(keypad::ReadProfile(source, recorder, chunkBytes), "memory never fails to read");
    return recorder.Log();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string whole = Read(bytes, keypad::ProfileChunkBytes, SIZE_MAX);
    // Reads of a few bytes split characters, marks and line ends everywhere.
    const std::size_t small = size > 0 ? 1 + data[size - 1] % 7 : 1;
    Require(Read(bytes, small, SIZE_MAX) == whole, "the same whatever the reads");
    // Stopping early gives the start of the same entries.
    const std::string start = Read(bytes, small, 3);
    Require(whole.compare(0, start.size(), start) == 0, "stopping keeps what came before");
    return 0;
}
