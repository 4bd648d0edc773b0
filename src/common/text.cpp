/*
 * Decodes and checks UTF-8 and builds the forms in which text is shown in messages.
 * next_code_point is the one decoder: it reads a code point at pos and always advances pos, even
 * past malformed bytes. is_utf8, trim_white_space, lossy_utf8, bounded and quote all call it.
 * quote escapes characters that would be invisible or would merge with their neighbours. quote and
 * quote_list cut long output at limits derived from MAX_SHOWN and mark the cut with "...".
 */
#include "common/text.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace ostrel {

namespace unicode {
namespace {
// The table must be sorted by lo, with disjoint ranges. upper_bound finds the first range starting
// after c, so only the one before it can hold c. With ranges [10,20] and [30,40], c=35 checks
// [30,40] and matches, while c=25 checks [10,20] and fails.
bool in_ranges(const CodeRange* table, std::size_t len, char32_t c) {
    const CodeRange* end = table + len;
    const CodeRange* it =
        std::upper_bound(table, end, c, [](char32_t v, const CodeRange& r) { return v < r.lo; });
    return it != table && c <= (it - 1)->hi;
}
}  // namespace

bool is_printable(char32_t c) { return !in_ranges(not_printable, not_printable_len, c); }
bool is_grapheme_extend(char32_t c) { return in_ranges(grapheme_extend, grapheme_extend_len, c); }
}  // namespace unicode

// Requires pos < bytes.size(). It returns nothing on malformed input and moves pos past the
// longest valid prefix (at least one byte), so each bad sequence counts as one replacement.
std::optional<char32_t> next_code_point(std::string_view bytes, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        // These narrower first-continuation ranges reject overlong forms after E0 and UTF-16
        // surrogates after ED. In the same way, F0 rejects overlong forms and F4 caps code points
        // at U+10FFFF.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        ++pos;
        return std::nullopt;
    }
    std::size_t i = pos + 1;
    for (int k = 0; k < extra; ++k, ++i) {
        if (i >= bytes.size()) {
            pos = i;
            return std::nullopt;
        }
        unsigned char b = byte(i);
        unsigned char min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
        // E2 82 41 fails at the 41 with pos 2, so the next call decodes the 'A' instead of
        // swallowing it.
        if (b < min || b > max) {
            pos = i;  // the maximal valid prefix is one replacement
            return std::nullopt;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos = i;
    return cp;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    // Leading: decode forwards.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        auto c = next_code_point(text, next);
        if (!c || !is_white_space(*c)) break;
        start = next;
    }
    // Trailing: find the start of each last code point (at most 4 bytes back).
    std::size_t end = text.size();
    while (end > start) {
        std::size_t back = end - 1;
        // Steps back over at most three continuation bytes to reach a possible lead byte. The
        // decode must then end exactly at end; otherwise the tail is not one whole code point and
        // trimming stops.
        while (back > start && end - back < 4 && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80)
            --back;
        std::size_t pos = back;
        auto c = next_code_point(text, pos);
        if (!c || pos != end || !is_white_space(*c)) break;
        end = back;
    }
    return text.substr(start, end - start);
}

bool is_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Plain ASCII runs are the common case.
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (!next_code_point(bytes, pos)) return false;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string lossy_utf8(std::string_view bytes) {
    // Valid input is copied without the decode loop. Otherwise each malformed sequence becomes one
    // U+FFFD, so the bytes 61 FF 62 give "a", U+FFFD, "b".
    if (is_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto c = next_code_point(bytes, pos);
        append_utf8(out, c ? *c : 0xFFFD);
    }
    return out;
}

std::string bounded(std::string_view text, std::size_t max_chars) {
    std::size_t pos = 0;
    // Counts code points, not bytes. With max_chars 2, "héllo" keeps "hé" (3 bytes) and adds
    // "..."; text within the limit comes back whole with no mark.
    for (std::size_t n = 0; n < max_chars && pos < text.size(); ++n) next_code_point(text, pos);
    if (pos >= text.size()) return std::string(text);
    return std::string(text.substr(0, pos)) + "...";
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    std::size_t pos = 0;
    for (std::size_t n = 0; pos < text.size(); ++n) {
        if (n == MAX_SHOWN) return out + "\"...";
        char32_t c = next_code_point(text, pos).value_or(0xFFFD);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default:
            if (unicode::is_grapheme_extend(c) || !unicode::is_printable(c))
                out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
            else
                append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

std::string quote_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ", ";
        // The check runs before each item is quoted, after its comma, so the item that pushed the
        // text past 2 * MAX_SHOWN bytes stays whole and the rest become "...".
        if (out.size() > 2 * MAX_SHOWN) return out + "...]";
        out += quote(texts[i]);
    }
    out += ']';
    return out;
}

}  // namespace ostrel
