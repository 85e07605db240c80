#include "keypad/text_encoding.h"

namespace keypad {

namespace {

enum class Kind { Valid, Invalid, Incomplete };

struct Sequence {
    Kind kind;
    // Valid: the sequence's length. Invalid: the bytes to replace by one U+FFFD,
    // that is the lead byte and the continuation bytes that fitted it so far.
    // Incomplete: what is left of `s`, all of it a plausible start.
    std::size_t length;
};

// The UTF-8 sequence at the start of `s` (not empty), checked for overlong forms,
// surrogates and values beyond U+10FFFF.
Sequence SequenceAt(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead < 0x80) {
        return {Kind::Valid, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            secondLow = 0xA0;
        } else if (lead == 0xED) {
            secondHigh = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            secondLow = 0x90;
        } else if (lead == 0xF4) {
            secondHigh = 0x8F;
        }
    } else {
        return {Kind::Invalid, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size()) {
            return {Kind::Incomplete, s.size()};
        }
        const unsigned char low = i == 1 ? secondLow : 0x80;
        const unsigned char high = i == 1 ? secondHigh : 0xBF;
        if (byte(i) < low || byte(i) > high) {
            return {Kind::Invalid, i};
        }
    }
    return {Kind::Valid, length};
}

} // namespace

std::size_t Utf8CharLength(std::string_view bytes) {
    return SequenceAt(bytes).length;
}

std::string SanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const Sequence sequence = SequenceAt(bytes);
        if (sequence.kind == Kind::Valid) {
            out.append(bytes.substr(0, sequence.length));
        } else {
            out.append(ReplacementUtf8);
        }
        bytes.remove_prefix(sequence.length);
    }
    return out;
}

bool Utf8Validator::Feed(std::string_view bytes) {
    if (!valid_) {
        return false;
    }
    if (!pending_.empty()) {
        // Finish the sequence the last piece cut off: at most three more bytes.
        const std::size_t before = pending_.size();
        pending_.append(bytes.substr(0, 4 - before));
        const Sequence sequence = SequenceAt(pending_);
        if (sequence.kind == Kind::Invalid) {
            valid_ = false;
            return false;
        }
        if (sequence.kind == Kind::Incomplete) {
            return true; // the piece was too short to finish it
        }
        bytes.remove_prefix(sequence.length - before);
        pending_.clear();
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Sequence sequence = SequenceAt(bytes.substr(i));
        if (sequence.kind == Kind::Invalid) {
            valid_ = false;
            return false;
        }
        if (sequence.kind == Kind::Incomplete) {
            pending_.assign(bytes.substr(i));
            break;
        }
        i += sequence.length;
    }
    return true;
}

void AppendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void Utf16LeDecoder::Unit(unsigned unit, std::string& out) {
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (highHalf_ != 0) {
        if (low) {
            AppendUtf8(0x10000 + ((highHalf_ - 0xD800) << 10) + (unit - 0xDC00), out);
            highHalf_ = 0;
            return;
        }
        out.append(ReplacementUtf8);
        highHalf_ = 0;
    }
    if (high) {
        highHalf_ = unit;
    } else if (low) {
        out.append(ReplacementUtf8);
    } else {
        AppendUtf8(unit, out);
    }
}

void Utf16LeDecoder::Feed(std::string_view bytes, std::string& out) {
    std::size_t i = 0;
    if (oddByte_ >= 0 && !bytes.empty()) {
        Unit(static_cast<unsigned>(oddByte_) |
                 static_cast<unsigned>(static_cast<unsigned char>(bytes[0])) << 8,
             out);
        oddByte_ = -1;
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2) {
        Unit(static_cast<unsigned char>(bytes[i]) |
                 static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8,
             out);
    }
    if (i < bytes.size()) {
        oddByte_ = static_cast<unsigned char>(bytes[i]);
    }
}

void Utf16LeDecoder::Finish(std::string& out) {
    if (highHalf_ != 0 || oddByte_ >= 0) {
        out.append(ReplacementUtf8);
    }
    if (highHalf_ != 0 && oddByte_ >= 0) {
        out.append(ReplacementUtf8);
    }
    highHalf_ = 0;
    oddByte_ = -1;
}

} // namespace keypad
