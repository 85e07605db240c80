#include "keypad/profile_reader.h"

#include "keypad/legacy_code_page.h"
#include "keypad/text_encoding.h"

#include <cstring>
#include <string>

namespace keypad {

namespace {

// The longest character of any encoding read here: a header waits for this
// many bytes before it looks at the next character.
constexpr std::size_t CharMaxBytes = 4;

// How the parser sees the file: UTF-16 files are turned into UTF-8 on the way
// in, so every encoding is a byte stream in which line ends, blanks, '=', ';'
// and quotes are single bytes. Only '[' and ']' may sit inside a character.
enum class Encoding { Utf8, Utf16Le, Legacy };

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// Where the line that goes on at `from` ends in `bytes`, or bytes.size().
std::size_t LineEnd(std::string_view bytes, std::size_t from) {
    const char* start = bytes.data() + from;
    const std::size_t left = bytes.size() - from;
    const void* lf = std::memchr(start, '\n', left);
    const std::size_t toLf =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : left;
    const void* cr = std::memchr(start, '\r', toLf);
    return from + (cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : toLf);
}

// Reads until `size` bytes or the end: how many came, or -1.
long long ReadFull(ByteSource& source, char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const long long n = source.Read(buffer + got, size - got);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

// The start of a name or value, kept up to ProfileFieldKeptBytes, and where
// its trailing blanks begin, however long it goes on.
class Field {
public:
    void Clear() {
        kept_.clear();
        length_ = 0;
        trimmedLength_ = 0;
        last_ = '\0';
    }
    void Add(char c) { Add(std::string_view(&c, 1)); }
    void Add(std::string_view run) {
        if (kept_.size() < ProfileFieldKeptBytes) {
            kept_.append(run.substr(0, ProfileFieldKeptBytes - kept_.size()));
        }
        const std::size_t last = run.find_last_not_of(" \t");
        if (last != std::string_view::npos) {
            trimmedLength_ = length_ + last + 1;
            last_ = run[last];
        }
        length_ += run.size();
    }
    std::size_t Length() const { return length_; }
    // Without its trailing blanks; a field longer than what is kept is not whole.
    bool Whole() const { return trimmedLength_ <= kept_.size(); }
    std::size_t TrimmedLength() const { return trimmedLength_; }
    std::string_view Kept() const { return kept_; }
    char Last() const { return last_; }

private:
    std::string kept_;
    std::size_t length_ = 0;
    std::size_t trimmedLength_ = 0;
    char last_ = '\0';
};

class Parser {
public:
    Parser(Encoding encoding, ProfileSink& sink) : encoding_(encoding), sink_(sink) {}

    // Parses from `bytes`; returns how many it used: all of them, unless a
    // section header's next character may go on in the next piece.
    std::size_t Feed(std::string_view bytes, bool last);
    // The end of the file ends its last line.
    void Finish() {
        if (!stopped_) {
            EndLine();
        }
    }
    bool Stopped() const { return stopped_; }

private:
    enum class State { LineStart, Skip, Header, Name, ValueStart, Value };

    std::size_t CharLength(std::string_view bytes) const {
        return encoding_ == Encoding::Legacy ? LegacyCharLength(bytes) : Utf8CharLength(bytes);
    }
    // The bytes a character takes in the file.
    std::size_t StoredLength(std::size_t length) const {
        return encoding_ == Encoding::Utf16Le ? Utf16LeDecoder::StoredLength(length) : length;
    }
    std::string Decode(std::string_view bytes) const {
        return encoding_ == Encoding::Legacy ? LegacyToUtf8(bytes) : SanitizeUtf8(bytes);
    }

    std::size_t LineStart(std::string_view bytes, std::size_t i);
    std::size_t Header(std::string_view bytes, std::size_t i, bool last);
    void EndLine();
    void EndHeader();
    // A CR LF pair ends one line; every line end comes through here once.
    void CountLineEnd(char c) {
        if (c == '\r' || !afterCr_) {
            ++line_;
        }
        afterCr_ = c == '\r';
    }
    std::string Value() const;

    Encoding encoding_;
    ProfileSink& sink_;
    State state_ = State::LineStart;
    bool wantEntries_ = false; // no entries before the first section
    bool stopped_ = false;
    Field name_;
    Field value_;
    std::size_t line_ = 1; // the line being read
    bool afterCr_ = false; // the last line end was a CR: an LF now ends nothing
};

std::size_t Parser::Feed(std::string_view bytes, bool last) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n && !stopped_) {
        const char c = bytes[i];
        switch (state_) {
        case State::LineStart:
            i = LineStart(bytes, i);
            break;
        case State::Skip:
            i = LineEnd(bytes, i);
            if (i < n) {
                state_ = State::LineStart;
            }
            break;
        case State::Header: {
            const std::size_t next = Header(bytes, i, last);
            if (next == i) {
                return i; // wait for the rest of a character
            }
            i = next;
            break;
        }
        case State::Name:
            if (IsLineEnd(c)) {
                CountLineEnd(c);
                state_ = State::LineStart; // no '=': not an entry
            } else if (c == '=') {
                state_ = State::ValueStart;
            } else {
                name_.Add(c);
            }
            ++i;
            break;
        case State::ValueStart:
            if (IsBlank(c)) {
                ++i;
                break;
            }
            value_.Clear();
            state_ = State::Value;
            [[fallthrough]];
        case State::Value: {
            const std::size_t end = LineEnd(bytes, i);
            value_.Add(bytes.substr(i, end - i));
            i = end;
            if (i < n) {
                EndLine();
            }
            break;
        }
        }
    }
    return stopped_ ? n : i;
}

std::size_t Parser::LineStart(std::string_view bytes, std::size_t i) {
    const char c = bytes[i];
    if (IsLineEnd(c)) {
        CountLineEnd(c);
        return i + 1;
    }
    afterCr_ = false;
    if (IsBlank(c)) {
        return i + 1;
    }
    if (c == '[') {
        name_.Clear();
        state_ = State::Header;
        return i + 1;
    }
    if (c == ';' || !wantEntries_) {
        state_ = State::Skip;
        return i;
    }
    name_.Clear();
    state_ = State::Name;
    return i;
}

// One character of a section header, or nothing (i itself) when it may go on
// in the next piece.
std::size_t Parser::Header(std::string_view bytes, std::size_t i, bool last) {
    const std::size_t left = bytes.size() - i;
    if (!last && left < CharMaxBytes) {
        return i;
    }
    const char c = bytes[i];
    if (IsLineEnd(c)) {
        CountLineEnd(c);
        state_ = State::LineStart; // no ']': not a header
        return i + 1;
    }
    if (c == ']') {
        EndHeader();
        return i + 1;
    }
    if (name_.Length() == 0 && IsBlank(c)) {
        return i + 1;
    }
    const std::size_t length = CharLength(bytes.substr(i, CharMaxBytes));
    for (std::size_t k = 0; k < length; ++k) {
        name_.Add(bytes[i + k]);
    }
    return i + length;
}

void Parser::EndHeader() {
    std::optional<std::string> name;
    if (name_.Whole()) {
        name = Decode(name_.Kept().substr(0, name_.TrimmedLength()));
    }
    const Next next = sink_.Section(name ? std::optional<std::string_view>(*name) : std::nullopt);
    wantEntries_ = next == Next::Entries;
    stopped_ = next == Next::Stop;
    state_ = State::Skip;
}

void Parser::EndLine() {
    if (state_ == State::ValueStart) {
        value_.Clear();
    }
    if ((state_ == State::ValueStart || state_ == State::Value) && name_.Whole()) {
        const std::string name = Decode(name_.Kept().substr(0, name_.TrimmedLength()));
        sink_.EntryLine(line_);
        const Next next = sink_.Entry(name, Value());
        wantEntries_ = next == Next::Entries;
        stopped_ = next == Next::Stop;
    }
    state_ = State::LineStart;
}

// The value as the profile functions hand it back: unquoted, cut at a NUL and
// at ProfileValueMaxBytes of the file's bytes, in whole characters.
std::string Parser::Value() const {
    const std::string_view kept = value_.Kept();
    std::size_t begin = 0;
    std::size_t end = value_.TrimmedLength();
    if (end >= 2 && (kept[0] == '"' || kept[0] == '\'') && value_.Last() == kept[0]) {
        begin = 1;
        --end;
    }
    end = end < kept.size() ? end : kept.size();
    std::size_t pos = begin;
    std::size_t stored = 0;
    while (pos < end && kept[pos] != '\0') {
        const std::size_t length = CharLength(kept.substr(pos, end - pos));
        stored += StoredLength(length);
        if (stored > ProfileValueMaxBytes) {
            break;
        }
        pos += length;
    }
    return Decode(kept.substr(begin, pos - begin));
}

// Finds the encoding from the whole file; `markBytes` tells how many bytes of
// byte-order mark to skip.
bool DetectEncoding(ByteSource& source, std::string& buffer, Encoding& encoding,
                    std::size_t& markBytes) {
    char head[CharMaxBytes];
    long long n = ReadFull(source, head, sizeof head);
    if (n < 0) {
        return false;
    }
    const std::string_view start(head, static_cast<std::size_t>(n));
    markBytes = 0;
    if (start.substr(0, Utf8Mark.size()) == Utf8Mark) {
        encoding = Encoding::Utf8;
        markBytes = Utf8Mark.size();
        return true;
    }
    if (start.substr(0, Utf16LeMark.size()) == Utf16LeMark) {
        encoding = Encoding::Utf16Le;
        markBytes = Utf16LeMark.size();
        return true;
    }
    Utf8Validator validator;
    bool valid = validator.Feed(start);
    while (valid && n > 0) {
        n = source.Read(buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        valid = validator.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    encoding = valid && validator.Finish() ? Encoding::Utf8 : Encoding::Legacy;
    return true;
}

} // namespace

bool ReadProfile(ByteSource& source, ProfileSink& sink, std::size_t chunkBytes) {
    std::string buffer(chunkBytes > 0 ? chunkBytes : 1, '\0');
    Encoding encoding = Encoding::Utf8;
    std::size_t markBytes = 0;
    if (!DetectEncoding(source, buffer, encoding, markBytes) || !source.Rewind()) {
        return false;
    }
    Parser parser(encoding, sink);
    Utf16LeDecoder utf16;
    std::string pending; // what the parser has not used yet, then a new piece
    std::string decoded;
    bool end = false;
    while (!end && !parser.Stopped()) {
        const long long n = ReadFull(source, buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        end = static_cast<std::size_t>(n) < buffer.size();
        std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
        const std::size_t skip = markBytes < piece.size() ? markBytes : piece.size();
        piece.remove_prefix(skip);
        markBytes -= skip;
        if (encoding == Encoding::Utf16Le) {
            decoded.clear();
            utf16.Feed(piece, decoded);
            if (end) {
                utf16.Finish(decoded);
            }
            piece = decoded;
        }
        pending.append(piece);
        pending.erase(0, parser.Feed(pending, end));
    }
    parser.Finish();
    return true;
}

} // namespace keypad
