// Text helpers shared by every module: UTF-8 checks and the quoted form in
// which messages show texts that users wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

namespace unicode {
struct CodeRange {
    char32_t lo, hi;  // inclusive
};
extern const CodeRange not_printable[];
extern const std::size_t not_printable_len;
extern const CodeRange grapheme_extend[];
extern const std::size_t grapheme_extend_len;

bool is_printable(char32_t c);
bool is_grapheme_extend(char32_t c);
}  // namespace unicode

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without white space at either end (invalid UTF-8 is not white
// space).
std::string_view trim_white_space(std::string_view text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view bytes);

// Decodes one code point at `pos` and advances it; nothing (and `pos` moved
// past the longest invalid prefix, at least one byte) when the bytes there are
// not valid UTF-8.
std::optional<char32_t> next_code_point(std::string_view bytes, std::size_t& pos);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t c);

// The text with the ASCII capitals A to Z lowered; every other byte as it is.
std::string ascii_lower(std::string_view text);

// Text appended to a string in pieces of a few characters, the way
// generated C is made: the pieces gather in a small buffer, which goes to the
// string in one append when it is full and at the end (so the string is
// complete once the TextOut is gone). An append to a string costs a call and
// a check of its room.
class TextOut {
public:
    explicit TextOut(std::string& out) : out_(out) {}
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;
    ~TextOut() { flush(); }

    void append(const char* text, std::size_t n) {
        if (n > SIZE - used_) {
            flush();
            if (n > SIZE) {
                out_.append(text, n);
                return;
            }
        }
        std::memcpy(buf_ + used_, text, n);
        used_ += n;
    }
    TextOut& operator+=(std::string_view text) {
        append(text.data(), text.size());
        return *this;
    }
    TextOut& operator+=(char ch) {
        if (used_ == SIZE) flush();
        buf_[used_++] = ch;
        return *this;
    }
private:
    static constexpr std::size_t SIZE = 256;

    void flush() {
        out_.append(buf_, used_);
        used_ = 0;
    }

    std::string& out_;
    std::size_t used_ = 0;
    char buf_[SIZE];
};

// Appends `value` in upper-case hexadecimal, with leading zeros up to
// `digits` digits (more when the value needs them), as fmt's {:0NX} writes
// it: generated texts hold millions of such numbers.
inline void append_hex(TextOut& out, std::uint64_t value, int digits) {
    char buf[16];
    int n = 0;
    do {
        buf[15 - n++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    while (n < digits && n < 16) buf[15 - n++] = '0';
    out.append(buf + 16 - n, static_cast<std::size_t>(n));
}

inline void append_hex(std::string& out, std::uint64_t value, int digits) {
    TextOut text(out);
    append_hex(text, value, digits);
}

// The most characters of a user's text that a message shows: a profile of
// megabytes must not become a message of megabytes.
inline constexpr std::size_t MAX_SHOWN = 80;

// The text as it is, or its first `max_chars` characters followed by "..."
// when it is longer.
std::string bounded(std::string_view text, std::size_t max_chars = MAX_SHOWN);

// The quoted form: the text between double quotes with \" \\ \t \r \n \0
// escapes, and \u{hex} for other control characters, combining marks and
// characters that are not printable. Invalid UTF-8 is shown as U+FFFD. Of a
// text longer than MAX_SHOWN characters, the first MAX_SHOWN are quoted and
// "..." follows the closing quote.
std::string quote(std::string_view text);

// A list of quoted texts: ["a", "b"]; past about twice MAX_SHOWN characters,
// ", ..." stands for the rest.
std::string quote_list(const std::vector<std::string>& texts);

}  // namespace ostrel
