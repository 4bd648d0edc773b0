/*
 * Reads a profile text into a Config in two stages. read_raw parses the TOML and copies each
 * top-level section into raw records that mirror it as written, driven by Field tables that map
 * each key to a reader; kinds and integer ranges are refused here with the reader's several-line
 * error that points into the text. check then parses addresses, applies defaults and enforces the
 * rules between fields, section by section, giving one-line messages. The exception is a refused
 * hook call, which points at its span. Both stages stop at the first error, and Config::load adds
 * the file's displayed path to whatever message comes back.
 */
#include "config.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "common/toml_reader.hpp"
#include "platform/platform.hpp"

namespace ostrel::config {

namespace {

using toml::Kind;
using toml::Span;
using toml::Value;

// ---- The raw records: the profile's sections as written, before any check.

struct RawEntry {
    // Addresses stay text until check parses them, and messages name a record by the bounded form
    // of this text.
    std::string addr;
    std::optional<std::string> name;
    // Widths as written; width() in check accepts only absent, 8 or 16.
    std::optional<std::uint8_t> m, x;
};

// kind and count are required keys, so record() always overwrites these initial values before a
// RawTable is kept.
struct RawTable {
    TableKind kind = TableKind::Indirect;
    std::string site;
    std::optional<std::string> at, lo, hi, bank;
    std::size_t count = 0;
    // Absent size becomes 2, absent bias 0, and absent falls_through becomes true for every kind
    // but inline; the defaults are applied in check.
    std::optional<std::uint8_t> size;
    std::optional<std::int32_t> bias;
    std::optional<bool> falls_through;
    std::optional<std::string> name;
};

struct RawHelper {
    std::string addr;
    std::optional<std::uint8_t> size;
    std::optional<std::string> exit;
    std::optional<std::string> name;
};

struct RawAddr {
    std::string addr;
};

struct RawAssume {
    std::string addr;
    std::optional<std::uint8_t> m, x;
};

struct RawGame {
    std::string id, name, crc32;
};

struct RawHook {
    std::string addr;
    HookKind kind = HookKind::Before;
    std::string call;
    // Recorded with the call text so that check can point at it in the profile when unusable_call
    // refuses the name.
    Span call_span;
    std::optional<HookReturn> ret;
    // The trailing underscore only avoids the C++ keyword; the profile key is `goto`, as with
    // `default_` below.
    std::optional<std::string> goto_;
};

struct RawOption {
    std::string key, label;
    std::vector<std::string> names;
    std::string default_;
};

struct RawResume {
    std::string addr;
};

struct RawAudio {
    // Read as u32; check narrows it to 0 to 0xFFFF.
    std::optional<std::uint32_t> sfx_voice_mask;
};

// One member per entry of SECTIONS; a section that is absent leaves its vector empty or its
// optional unset.
struct RawConfig {
    std::vector<RawEntry> entry;
    std::vector<RawTable> table;
    std::vector<RawHelper> inline_helper;
    std::vector<RawAddr> not_code;
    std::vector<RawAddr> no_return;
    std::vector<RawAssume> assume;
    std::optional<RawGame> game;
    std::vector<RawHook> hook;
    std::vector<RawOption> option;
    std::optional<RawResume> resume;
    std::optional<RawAudio> audio;
};

// ---- Reading the raw records from the TOML document.

struct ReadError {
    std::string message;
    Span span;
};

using Read = Result<void, ReadError>;

Err<ReadError> fail(const Span& span, std::string message) { return err(ReadError{std::move(message), span}); }

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
template <class Names>
std::string expected_names(const Names& names) {
    // For example, the table kinds give "one of `indirect`, `inline`, `split`", and a single name
    // gives just "`addr`".
    std::vector<std::string> quoted;
    for (std::string_view n : names) quoted.push_back(fmt::format("`{}`", n));
    if (quoted.size() == 1) return quoted[0];
    if (quoted.size() == 2) return quoted[0] + " or " + quoted[1];
    return fmt::format("one of {}", fmt::join(quoted, ", "));
}

// A float in its shortest round-trip digits, never in exponent form, with
// ".0" when it shows no decimal point.
std::string float_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // The fixed form of a finite double needs at most a few hundred characters (309 integer digits
    // for the largest), so to_chars fits here and the fmt fallback covers only a failure.
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s = ec == std::errc() ? std::string(buf, end) : fmt::format("{}", v);
    // For example 2.5 gives "2.5", while 1e20 prints as 100000000000000000000 with no point and
    // becomes "100000000000000000000.0".
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// How a message names the value that was found.
std::string found(const Value& v) {
    // Scalars are named together with their values; arrays appear as "sequence" with no contents,
    // and tables and date-times both reach the final "map".
    switch (v.kind()) {
        case Kind::String: return "string " + quote(v.string());
        case Kind::Integer: return fmt::format("integer `{}`", v.integer());
        case Kind::Float: return fmt::format("floating point `{}`", float_text(v.floating()));
        case Kind::Boolean: return fmt::format("boolean `{}`", v.boolean());
        case Kind::Array: return "sequence";
        case Kind::Table:
        case Kind::DateTime: break;
    }
    return "map";
}

Err<ReadError> invalid_type(const Value& v, std::string_view expected) {
    return fail(v.span(), fmt::format("invalid type: {}, expected {}", found(v), expected));
}

Read text(const Value& v, std::string& out) {
    if (v.kind() != Kind::String) return invalid_type(v, "a string");
    // Copies the text, so the record outlives the Document.
    out = v.string();
    return Read();
}

// The optional is engaged before the kind is checked; on a wrong kind the error ends the whole
// record, so the empty text is never used.
Read text(const Value& v, std::optional<std::string>& out) { return text(v, out.emplace()); }

// An integer of the range of T; `type` names T in messages.
template <class T>
Read integer(const Value& v, T& out, std::string_view type) {
    if (v.kind() != Kind::Integer) return invalid_type(v, type);
    std::int64_t n = v.integer();
    // Non-negative values are compared as unsigned against T's maximum; negatives fit only a
    // signed T at or above its minimum. For a u8, 300 fails ("invalid value: integer `300`,
    // expected u8"), and so does -1, since u8 is unsigned.
    bool fits =
        n >= 0 ? static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
               : std::numeric_limits<T>::is_signed && n >= static_cast<std::int64_t>(std::numeric_limits<T>::min());
    if (!fits) return fail(v.span(), fmt::format("invalid value: integer `{}`, expected {}", n, type));
    out = static_cast<T>(n);
    return Read();
}

template <class T>
Read integer(const Value& v, std::optional<T>& out, std::string_view type) {
    return integer(v, out.emplace(), type);
}

Read u8(const Value& v, std::optional<std::uint8_t>& out) { return integer(v, out, "u8"); }

Read boolean(const Value& v, std::optional<bool>& out) {
    if (v.kind() != Kind::Boolean) return invalid_type(v, "a boolean");
    out = v.boolean();
    return Read();
}

// An enumerated text: one of `names`, stored as the index's enumerator.
template <class E, std::size_t N>
Read variant(const Value& v, const std::array<std::string_view, N>& names, E& out) {
    // A table gets the usual "invalid type: map, expected a string"; every other non-string kind
    // gets the shorter message below.
    if (v.kind() == Kind::Table) return invalid_type(v, "a string");
    if (v.kind() != Kind::String) return fail(v.span(), "wanted string or table");
    for (std::size_t i = 0; i < N; ++i)
        if (v.string() == names[i]) {
            // The index becomes the enumerator, so each names array must list its names in the
            // order of its enum's enumerators.
            out = static_cast<E>(i);
            return Read();
        }
    return fail(v.span(), fmt::format("unknown variant `{}`, expected {}", bounded(v.string()), expected_names(names)));
}

// Indices 0, 1, 2 are cast to TableKind, and HOOK_KINDS and HOOK_RETURNS are cast to HookKind and
// HookReturn the same way.
const std::array<std::string_view, 3> TABLE_KINDS{"indirect", "inline", "split"};
const std::array<std::string_view, 4> HOOK_KINDS{"before", "after", "replace", "guard"};
const std::array<std::string_view, 2> HOOK_RETURNS{"rts", "rtl"};

// Appends to `out` and stops at the first element that is not a string.
Read text_list(const Value& v, std::vector<std::string>& out) {
    if (v.kind() != Kind::Array) return invalid_type(v, "a sequence");
    for (const Value& e : v.elements()) {
        if (e.kind() != Kind::String) return invalid_type(e, "a string");
        out.emplace_back(e.string());
    }
    return Read();
}

template <class R>
struct Field {
    std::string_view name;
    bool required;
    // A plain function pointer: the captureless lambdas in the tables below convert to it.
    Read (*read)(const Value&, R&);
};

// One record from a table: its keys in byte order (unknown keys and values of
// the wrong kind refused as they come), then the required keys that are
// absent, in declaration order.
template <class R, std::size_t N>
Result<R, ReadError> record(const Value& v, std::string_view name, const std::array<Field<R>, N>& fields) {
    // Messages name the struct by `name`, e.g. "invalid type: integer `3`, expected struct
    // RawEntry".
    if (v.kind() != Kind::Table) return invalid_type(v, fmt::format("struct {}", name));
    // Value-initialised, so every optional field not present in the table stays unset.
    R r{};
    std::array<bool, N> seen{};
    for (const toml::Member& m : v.members()) {
        std::size_t i = 0;
        while (i < N && fields[i].name != m.key) ++i;
        if (i == N) {
            std::vector<std::string_view> names;
            for (const auto& f : fields) names.push_back(f.name);
            // Keys arrive in byte order, so the first unknown key in that order is the one
            // reported, together with every accepted name.
            return fail(m.key_span,
                        fmt::format("unknown field `{}`, expected {}", bounded(m.key), expected_names(names)));
        }
        if (auto ok = fields[i].read(m.value, r); !ok) return err(std::move(ok).error());
        seen[i] = true;
    }
    for (std::size_t i = 0; i < N; ++i)
        if (fields[i].required && !seen[i]) return fail(v.span(), fmt::format("missing field `{}`", fields[i].name));
    return r;
}

template <class R, std::size_t N>
Read list(const Value& v, std::string_view name, const std::array<Field<R>, N>& fields, std::vector<R>& out) {
    // For array-of-tables sections such as [[entry]]; each element must be a table, and the first
    // bad element ends the read.
    if (v.kind() != Kind::Array) return invalid_type(v, "a sequence");
    for (const Value& e : v.elements()) {
        auto r = record(e, name, fields);
        if (!r) return err(std::move(r).error());
        out.push_back(std::move(r).value());
    }
    return Read();
}

template <class R, std::size_t N>
Read single(const Value& v, std::string_view name, const std::array<Field<R>, N>& fields, std::optional<R>& out) {
    // For sections written as one table, such as [game].
    auto r = record(v, name, fields);
    if (!r) return err(std::move(r).error());
    out = std::move(r).value();
    return Read();
}

// Each row gives the key, whether it is required, and the reader that stores its value; the
// array's size must equal the number of rows.
const std::array<Field<RawEntry>, 4> ENTRY{{
    {"addr", true, [](const Value& v, RawEntry& r) { return text(v, r.addr); }},
    {"name", false, [](const Value& v, RawEntry& r) { return text(v, r.name); }},
    {"m", false, [](const Value& v, RawEntry& r) { return u8(v, r.m); }},
    {"x", false, [](const Value& v, RawEntry& r) { return u8(v, r.x); }},
}};

// count is read as "usize", so any non-negative integer that fits a size_t passes here; check
// bounds it by MAX_TABLE_COUNT.
const std::array<Field<RawTable>, 11> TABLE{{
    {"kind", true, [](const Value& v, RawTable& r) { return variant(v, TABLE_KINDS, r.kind); }},
    {"site", true, [](const Value& v, RawTable& r) { return text(v, r.site); }},
    {"at", false, [](const Value& v, RawTable& r) { return text(v, r.at); }},
    {"lo", false, [](const Value& v, RawTable& r) { return text(v, r.lo); }},
    {"hi", false, [](const Value& v, RawTable& r) { return text(v, r.hi); }},
    {"bank", false, [](const Value& v, RawTable& r) { return text(v, r.bank); }},
    {"count", true, [](const Value& v, RawTable& r) { return integer(v, r.count, "usize"); }},
    {"size", false, [](const Value& v, RawTable& r) { return u8(v, r.size); }},
    {"bias", false, [](const Value& v, RawTable& r) { return integer(v, r.bias, "i32"); }},
    {"falls_through", false, [](const Value& v, RawTable& r) { return boolean(v, r.falls_through); }},
    {"name", false, [](const Value& v, RawTable& r) { return text(v, r.name); }},
}};

const std::array<Field<RawHelper>, 4> HELPER{{
    {"addr", true, [](const Value& v, RawHelper& r) { return text(v, r.addr); }},
    {"size", false, [](const Value& v, RawHelper& r) { return u8(v, r.size); }},
    {"exit", false, [](const Value& v, RawHelper& r) { return text(v, r.exit); }},
    {"name", false, [](const Value& v, RawHelper& r) { return text(v, r.name); }},
}};

const std::array<Field<RawAddr>, 1> ADDR{{
    {"addr", true, [](const Value& v, RawAddr& r) { return text(v, r.addr); }},
}};

const std::array<Field<RawAssume>, 3> ASSUME{{
    {"addr", true, [](const Value& v, RawAssume& r) { return text(v, r.addr); }},
    {"m", false, [](const Value& v, RawAssume& r) { return u8(v, r.m); }},
    {"x", false, [](const Value& v, RawAssume& r) { return u8(v, r.x); }},
}};

const std::array<Field<RawGame>, 3> GAME{{
    {"id", true, [](const Value& v, RawGame& r) { return text(v, r.id); }},
    {"name", true, [](const Value& v, RawGame& r) { return text(v, r.name); }},
    {"crc32", true, [](const Value& v, RawGame& r) { return text(v, r.crc32); }},
}};

const std::array<Field<RawHook>, 5> HOOK{{
    {"addr", true, [](const Value& v, RawHook& r) { return text(v, r.addr); }},
    {"kind", true, [](const Value& v, RawHook& r) { return variant(v, HOOK_KINDS, r.kind); }},
    {"call", true,
     [](const Value& v, RawHook& r) {
         // The span is taken before the kind is checked; it is only used once the text has been
         // read.
         r.call_span = v.span();
         return text(v, r.call);
     }},
    {"ret", false, [](const Value& v, RawHook& r) { return variant(v, HOOK_RETURNS, r.ret.emplace()); }},
    {"goto", false, [](const Value& v, RawHook& r) { return text(v, r.goto_); }},
}};

const std::array<Field<RawOption>, 4> OPTION{{
    {"key", true, [](const Value& v, RawOption& r) { return text(v, r.key); }},
    {"label", true, [](const Value& v, RawOption& r) { return text(v, r.label); }},
    {"names", true, [](const Value& v, RawOption& r) { return text_list(v, r.names); }},
    {"default", true, [](const Value& v, RawOption& r) { return text(v, r.default_); }},
}};

const std::array<Field<RawResume>, 1> RESUME{{
    {"addr", true, [](const Value& v, RawResume& r) { return text(v, r.addr); }},
}};

// Its only key is optional, so an empty [audio] table is accepted with no mask.
const std::array<Field<RawAudio>, 1> AUDIO{{
    {"sfx_voice_mask", false, [](const Value& v, RawAudio& r) { return integer(v, r.sfx_voice_mask, "u32"); }},
}};

// Every section is optional: an empty text reads as a RawConfig with nothing set, and check turns
// it into a default Config. Any other top-level key is refused by record() with this list of
// names.
const std::array<Field<RawConfig>, 11> SECTIONS{{
    {"entry", false, [](const Value& v, RawConfig& r) { return list(v, "RawEntry", ENTRY, r.entry); }},
    {"table", false, [](const Value& v, RawConfig& r) { return list(v, "RawTable", TABLE, r.table); }},
    {"inline_helper", false,
     [](const Value& v, RawConfig& r) { return list(v, "RawHelper", HELPER, r.inline_helper); }},
    {"not_code", false, [](const Value& v, RawConfig& r) { return list(v, "RawAddr", ADDR, r.not_code); }},
    {"no_return", false, [](const Value& v, RawConfig& r) { return list(v, "RawAddr", ADDR, r.no_return); }},
    {"assume", false, [](const Value& v, RawConfig& r) { return list(v, "RawAssume", ASSUME, r.assume); }},
    {"game", false, [](const Value& v, RawConfig& r) { return single(v, "RawGame", GAME, r.game); }},
    {"hook", false, [](const Value& v, RawConfig& r) { return list(v, "RawHook", HOOK, r.hook); }},
    {"option", false, [](const Value& v, RawConfig& r) { return list(v, "RawOption", OPTION, r.option); }},
    {"resume", false, [](const Value& v, RawConfig& r) { return single(v, "RawResume", RESUME, r.resume); }},
    {"audio", false, [](const Value& v, RawConfig& r) { return single(v, "RawAudio", AUDIO, r.audio); }},
}};

// The whole text into the raw records, or the reader's several-line error.
Result<RawConfig> read_raw(std::string_view text) {
    auto doc = toml::Document::parse(text);
    // Syntax errors and read errors reach the user in the same several-line form, each pointing at
    // its span in `text`.
    if (!doc) return err(toml::error_text(text, doc.error().span, doc.error().message));
    auto raw = record(doc->root(), "RawConfig", SECTIONS);
    if (!raw) return err(toml::error_text(text, raw.error().span, raw.error().message));
    return std::move(raw).value();
}

}  // namespace

// Accepts, after trimming white space, any number of leading `$`, colons anywhere, one optional
// `+`, then hexadecimal digits of value at most 0xFFFFFF. For example, " $80:8000 " becomes
// "808000", which is 0x808000; "", "$" and "12345678" are refused.
Result<std::uint32_t> parse_addr(std::string_view text) {
    // The message quotes the text as given, before trimming.
    auto bad = [&] { return err(fmt::format("bad address: {}", quote(text))); };
    std::string_view s = trim_white_space(text);
    while (!s.empty() && s.front() == '$') s.remove_prefix(1);
    std::string digits;
    // Colons are dropped wherever they stand, so "8:08:000" reads the same as "80:8000".
    for (char c : s)
        if (c != ':') digits += c;
    std::string_view rest = digits;
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    bool any = false;
    std::uint32_t value = 0;
    for (char c : rest) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return bad();
        value = value * 16 + static_cast<std::uint32_t>(d);
        // Checking after each digit keeps value * 16 + 15 at most 0xFFFFFFF, so the uint32 never
        // wraps.
        if (value > 0xFFFFFF) return bad();  // leading zeros never get here
        any = true;
    }
    if (!any) return bad();
    return value;
}

// True means 8 bits (absent or 8) and false means 16; any other number is refused, with `what`
// naming the record by its address text.
Result<bool> width(std::optional<std::uint8_t> value, std::string_view what) {
    if (!value || *value == 8) return true;
    if (*value == 16) return false;
    return err(fmt::format("{}: width must be 8 or 16, got {}", what, *value));
}

namespace {

// ASCII only and independent of the locale, unlike isalnum.
bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

template <class Pred>
bool all_of(std::string_view s, Pred pred) {
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}

// ASCII letters, digits and `_`, not starting with a digit: "9lives" fails and "_x" passes here,
// though unusable_call may refuse it later.
bool is_c_identifier(std::string_view s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    return all_of(s, [](char c) { return is_ascii_alnum(c) || c == '_'; });
}

// Why the generated C cannot call a C function of this name, if it cannot:
// the game's C defines it and the generated C declares and calls it beside
// everything that snes_rt.h declares, inside functions whose parameter is
// `c`, and is linked with the runtime.
std::optional<std::string_view> unusable_call(std::string_view name) {
    static constexpr std::string_view KEYWORDS[] = {
        "alignas", "alignof", "asm", "auto", "bool", "break", "case", "char", "const", "constexpr", "continue",
        "default", "do", "double", "else", "enum", "extern", "false", "float", "for", "goto", "if", "inline", "int",
        "long", "nullptr", "register", "restrict", "return", "short", "signed", "sizeof", "static",
        "static_assert", "struct", "switch", "thread_local", "true", "typedef", "typeof", "typeof_unqual", "union",
        "unsigned", "void", "volatile", "while"};
    static constexpr std::string_view ENTRY_POINTS[] = {"main", "wmain", "WinMain", "wWinMain", "SDL_main"};
    // What snes_rt.h declares besides its rt_, bus_ and snes_ names, and the
    // headers it includes besides their _t types.
    static constexpr std::string_view RUNTIME[] = {
        "Cpu", "GameOptDef", "game_dir", "game_opt", "input_label", "joy1_state", "ppu_sprite_xoff",
        "ppu_sprite_xoff_clear", "ppu_vram_read16", "ppu_vram_write16", "ppu_wide", "ppu_wide_blank",
        "ppu_wide_blank_clear", "rom_dir", "rom_overlay", "wram_read8", "wram_write8", "NULL", "offsetof",
        "size_t", "ptrdiff_t", "wchar_t", "max_align_t", "SIZE_MAX", "PTRDIFF_MIN", "PTRDIFF_MAX", "WCHAR_MIN",
        "WCHAR_MAX", "WINT_MIN", "WINT_MAX", "SIG_ATOMIC_MIN", "SIG_ATOMIC_MAX"};
    // A linear search, for the short unsorted lists; the two long included lists are searched by
    // binary_search.
    auto in = [&](const auto& list) { return std::find(std::begin(list), std::end(list), name) != std::end(list); };
    // Accepts upper-case hexadecimal digits only.
    auto hex = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); });
    };
    // The checks run in a fixed order, and the first that matches gives the reason shown.
    if (in(KEYWORDS)) return "is a C keyword";
    // For example "__init" and "_Start" are refused, while "_start" goes on to the later checks.
    if (name.starts_with("__") || (name.size() > 1 && name[0] == '_' && name[1] >= 'A' && name[1] <= 'Z'))
        return "is reserved for the C compiler and library (it begins with `__` or `_` and a capital)";
    if (in(ENTRY_POINTS)) return "is the program's entry point";
    if (name == "c") return "is the parameter of the generated functions (`Cpu *c`), which the call would name";
    std::string_view fn = name;
    if (fn.ends_with("_body")) fn.remove_suffix(5);
    // Matches "f_" followed by two digits, `_` and four digits, such as "f_80_8000", with or
    // without "_body" after it.
    if (fn.size() == 9 && fn.starts_with("f_") && fn[4] == '_' && hex(fn.substr(2, 2)) && hex(fn.substr(5)))
        return "is the name of a generated function";
    // The upper-case prefixes are refused as well, although the message names only the lower-case
    // ones.
    for (std::string_view prefix : {"rt_", "bus_", "snes_", "RT_", "SNES_"})
        if (name.starts_with(prefix)) return "is a name of the runtime (its names begin with rt_, bus_ and snes_)";
    // <stdint.h> keeps int*_t and uint*_t, and INT* and UINT* macros that end
    // in _MAX, _MIN, _WIDTH or _C.
    const bool stdint_type = (name.starts_with("int") || name.starts_with("uint")) && name.ends_with("_t");
    const bool stdint_macro = (name.starts_with("INT") || name.starts_with("UINT")) &&
                              (name.ends_with("_MAX") || name.ends_with("_MIN") || name.ends_with("_WIDTH") ||
                               name.ends_with("_C"));
    if (in(RUNTIME) || stdint_type || stdint_macro) return "is declared by snes_rt.h or the C headers it includes";
    // The runtime's other texts and the player include snes_funcs.h, where
    // the hook is declared, beside their own names.
    static constexpr std::string_view RUNTIME_FILE_SCOPE[] = {
#include "runtime_names.inc"
    };
    // binary_search requires the included names to stay in byte order; adding a name out of order
    // fails the build here.
    static_assert(std::is_sorted(std::begin(RUNTIME_FILE_SCOPE), std::end(RUNTIME_FILE_SCOPE)));
    if (std::binary_search(std::begin(RUNTIME_FILE_SCOPE), std::end(RUNTIME_FILE_SCOPE), name))
        return "is a name of the runtime or the player, which the game is built with";
    // The player is built with SDL: its functions, its types and its key and
    // audio constants.
    static constexpr std::string_view SDL_TYPES[] = {"Uint8",  "Sint8",  "Uint16", "Sint16",
                                                     "Uint32", "Sint32", "Uint64", "Sint64"};
    // The prefix test covers every name beginning with "SDL", such as "SDL_Init" or "SDLK_a".
    if (name.starts_with("SDL") || name.starts_with("KMOD_") || name.starts_with("AUDIO_") || in(SDL_TYPES))
        return "is a name of SDL, which the player is built with";
    // Beside the runtime's own C, a function of the C library by that name
    // would clash with its declaration, or replace it for the whole game.
    static constexpr std::string_view C_LIBRARY[] = {
#include "c_library_names.inc"
    };
    static_assert(std::is_sorted(std::begin(C_LIBRARY), std::end(C_LIBRARY)));
    // Names starting with "_mm" or "_m_" are refused by prefix alone; other names of the C library
    // are looked up in the sorted list.
    if (name.starts_with("_mm") || name.starts_with("_m_") ||
        std::binary_search(std::begin(C_LIBRARY), std::end(C_LIBRARY), name))
        return "is a name of the C library or of the compiler's headers, which the game is built with";
    return std::nullopt;
}

// Eight hexadecimal digits, after white space around and every leading "0x".
std::optional<std::uint32_t> parse_crc32(std::string_view text) {
    // Strips every leading lower-case "0x" ("0x0x1A2B3C4D" becomes 0x1A2B3C4D); "0X" is not
    // stripped.
    std::string_view s = trim_white_space(text);
    while (s.substr(0, 2) == "0x") s.remove_prefix(2);
    // Exactly eight characters must remain; from_chars then has to use all of them, so a sign or a
    // non-digit among them fails.
    if (s.size() != 8) return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Used in the duplicate-hook message, e.g. "duplicate Before hook for $80:8000"; a value outside
// the four enumerators gives "".
const char* hook_kind_name(HookKind k) {
    switch (k) {
        case HookKind::Before: return "Before";
        case HookKind::After: return "After";
        case HookKind::Replace: return "Replace";
        case HookKind::Guard: return "Guard";
    }
    return "";
}

// The first kind rule a hook breaks, if any.
std::optional<std::string_view> hook_rule(HookKind kind, bool ret, bool go) {
    switch (kind) {
        case HookKind::Replace:
            if (!ret) return "replace needs `ret` (rts or rtl)";
            if (go) return "only guard can set `goto`";
            break;
        case HookKind::Before:
        case HookKind::After:
            if (ret) return "only replace and guard can set `ret`";
            if (go) return "only guard can set `goto`";
            break;
        case HookKind::Guard:
            if (!ret && !go) return "guard needs `ret` (rts or rtl) or `goto`";
            if (ret && go) return "guard takes `ret` or `goto`, not both";
            break;
    }
    return std::nullopt;
}

// `accepted` holds the options already checked, so the size limit fires on option number
// MAX_OPTIONS + 1. The checks run in order: key form, count, label, duplicate key, number of
// names, name characters, distinct names, and default.
Result<GameOption> check_option(const RawOption& o, const std::vector<GameOption>& accepted) {
    std::string key = quote(o.key);
    if (o.key.empty() || o.key.size() > MAX_OPTION_KEY ||
        !all_of(o.key, [](char c) { return is_ascii_alnum(c) || c == '_'; }))
        return err(fmt::format("option {}: key must be 1 to {} letters, digits or `_`", key, MAX_OPTION_KEY));
    if (accepted.size() >= MAX_OPTIONS)
        return err(fmt::format("option {}: a profile can declare at most {} options", key, MAX_OPTIONS));
    // Bytes 0x20 to 0x7E only, so any non-ASCII UTF-8 label is refused.
    if (o.label.empty() || !all_of(o.label, [](char c) { return c >= ' ' && c <= '~'; }))
        return err(fmt::format("option {}: label must be printable ASCII (the menu font has no more), got {}", key,
                               quote(o.label)));
    for (const GameOption& a : accepted)
        if (a.key == o.key) return err(fmt::format("option {}: duplicate key", key));
    if (o.names.size() < 2) return err(fmt::format("option {}: names needs at least two entries", key));
    for (const std::string& n : o.names)
        if (n.empty() || !all_of(n, [](char c) { return is_ascii_alnum(c) || c == '_' || c == '-' || c == '.'; }))
            return err(
                fmt::format("option {}: names are letters, digits, `_`, `-` or `.`, got {}", key, quote_list(o.names)));
    // The views point into o.names, which outlives the set.
    std::set<std::string_view> seen;
    for (const std::string& n : o.names)
        if (!seen.insert(n).second)
            return err(fmt::format("option {}: names must be different, got {}", key, quote_list(o.names)));
    // The default's position becomes the stored index: names ["off", "on"] with default "on" gives
    // 1.
    for (std::size_t i = 0; i < o.names.size(); ++i)
        if (o.names[i] == o.default_) return GameOption{o.key, o.label, o.names, i};
    return err(fmt::format("option {}: default {} is not one of {}", key, quote(o.default_), quote_list(o.names)));
}

// The checks of the raw records, section by section in a fixed order; the
// first rule broken is the one error.
Result<Config> check(const RawConfig& raw, std::string_view text) {
    // Sections are checked in the order entry, table, inline_helper, not_code, no_return, assume,
    // game, hook, audio, resume, option; that order decides which error is shown when several
    // rules are broken.
    Config c;
// Declares both var_r and var in the current scope, so a name can be used once per block; each
// loop body is its own block.
#define OSTREL_TRY(var, expr)                             \
    auto var##_r = (expr);                                \
    if (!var##_r) return err(std::move(var##_r).error()); \
    auto var = std::move(var##_r).value()

    for (const RawEntry& e : raw.entry) {
        OSTREL_TRY(addr, parse_addr(e.addr));
        OSTREL_TRY(m, width(e.m, bounded(e.addr)));
        OSTREL_TRY(x, width(e.x, bounded(e.addr)));
        // An absent name is stored as "".
        c.entries.push_back(Entry{addr, e.name.value_or(""), Flags{m, x}});
    }

    for (const RawTable& t : raw.table) {
        OSTREL_TRY(site, parse_addr(t.site));
        const std::string site_text = bounded(t.site);
        std::uint8_t size = t.size.value_or(2);
        if (size != 2 && size != 3)
            return err(fmt::format("table at {}: size must be 2 or 3, got {}", site_text, size));
        if (t.count > MAX_TABLE_COUNT)
            return err(
                fmt::format("table at {}: count must be at most {}, got {}", site_text, MAX_TABLE_COUNT, t.count));
        Table table;
        table.kind = t.kind;
        // `at` is parsed before the kind rules, so a bad address in `at` is reported even on a
        // table that may not set it.
        if (t.at) {
            OSTREL_TRY(at, parse_addr(*t.at));
            table.at = at;
        }
        if (t.kind == TableKind::Split) {
            // A split table missing `lo` or `hi` is reported before its `at` is refused.
            if (!t.lo || !t.hi) return err(fmt::format("table at {}: split tables need `lo` and `hi`", site_text));
            OSTREL_TRY(lo, parse_addr(*t.lo));
            OSTREL_TRY(hi, parse_addr(*t.hi));
            Split split{lo, hi, std::nullopt};
            if (t.bank) {
                OSTREL_TRY(bank, parse_addr(*t.bank));
                split.bank = bank;
            }
            table.split = split;
        }
        if (t.kind == TableKind::Indirect && !t.at)
            return err(fmt::format("table at {}: indirect tables need `at`", site_text));
        if (t.kind != TableKind::Indirect && t.at)
            return err(fmt::format("table at {}: only indirect tables can set `at`", site_text));
        table.count = t.count;
        table.size = size;
        table.bias = t.bias.value_or(0);
        // Absent falls_through is true for indirect and split tables and false for inline ones.
        table.falls_through = t.falls_through.value_or(t.kind != TableKind::Inline);
        table.name = t.name.value_or("");
        // Keyed by the parsed address, so "$808000" and "80:8000" count as the same site.
        if (!c.tables.emplace(site, std::move(table)).second)
            return err(fmt::format("duplicate table for site {}", site_text));
    }

    for (const RawHelper& h : raw.inline_helper) {
        OSTREL_TRY(addr, parse_addr(h.addr));
        const std::string addr_text = bounded(h.addr);
        std::uint8_t size = h.size.value_or(2);
        if (size != 2 && size != 3)
            return err(fmt::format("inline_helper at {}: size must be 2 or 3, got {}", addr_text, size));
        InlineHelper helper{size, h.name.value_or(""), std::nullopt};
        if (h.exit) {
            OSTREL_TRY(exit, parse_addr(*h.exit));
            // Inserted before the duplicate check; a duplicate discards the whole Config, so
            // nothing stray survives.
            c.helper_exits.insert(exit);
            helper.exit = exit;
        }
        if (!c.inline_helpers.emplace(addr, std::move(helper)).second)
            return err(fmt::format("duplicate inline_helper {}", addr_text));
    }

    // Sets: an address listed twice is kept once, without error.
    for (const RawAddr& a : raw.not_code) {
        OSTREL_TRY(addr, parse_addr(a.addr));
        c.not_code.insert(addr);
    }
    for (const RawAddr& a : raw.no_return) {
        OSTREL_TRY(addr, parse_addr(a.addr));
        c.no_return.insert(addr);
    }

    for (const RawAssume& a : raw.assume) {
        OSTREL_TRY(addr, parse_addr(a.addr));
        OSTREL_TRY(m, width(a.m, bounded(a.addr)));
        OSTREL_TRY(x, width(a.x, bounded(a.addr)));
        // A later assume for the same address replaces the earlier one, whereas tables and helpers
        // refuse duplicates.
        c.assume[addr] = Flags{m, x};
    }

    if (raw.game) {
        const RawGame& g = *raw.game;
        auto crc = parse_crc32(g.crc32);
        // crc32 is checked before id, so a [game] with both wrong reports the crc32.
        if (!crc) return err(fmt::format("[game]: crc32 must be 8 hex digits, got {}", quote(g.crc32)));
        if (g.id.empty() || !all_of(g.id, [](char ch) { return is_ascii_alnum(ch) || ch == '_' || ch == '-'; }))
            return err(fmt::format("[game]: id must be letters, digits, `_` or `-`, got {}", quote(g.id)));
        c.game = GameId{g.id, g.name, *crc};
    }

    // One hook per address and kind: a before and an after hook at the same address are both
    // accepted.
    std::set<std::pair<std::uint32_t, HookKind>> hooked;
    for (const RawHook& h : raw.hook) {
        OSTREL_TRY(addr, parse_addr(h.addr));
        const std::string addr_text = bounded(h.addr);
        // The identifier check comes first, so unusable_call only ever sees identifiers.
        if (!is_c_identifier(h.call))
            return err(fmt::format("hook at {}: call must be a C identifier, got {}", addr_text, quote(h.call)));
        // Pointed at in the text: a name can be refused for more reasons
        // than a user may guess.
        if (auto why = unusable_call(h.call))
            return err(toml::error_text(text, h.call_span,
                                        fmt::format("hook at {}: call `{}` {}", addr_text, bounded(h.call), *why)));
        // go and h.ret feed hook_rule and are stored unchanged in the Hook.
        std::optional<std::uint32_t> go;
        if (h.goto_) {
            OSTREL_TRY(target, parse_addr(*h.goto_));
            go = target;
        }
        if (auto rule = hook_rule(h.kind, h.ret.has_value(), go.has_value()))
            return err(fmt::format("hook at {}: {}", addr_text, *rule));
        if (!hooked.emplace(addr, h.kind).second)
            return err(fmt::format("duplicate {} hook for {}", hook_kind_name(h.kind), addr_text));
        c.hooks.push_back(Hook{addr, h.kind, h.call, h.ret, go});
    }

    // The range is checked only when the key is present; an [audio] table without it leaves
    // audio_sfx_mask as the default.
    if (raw.audio && raw.audio->sfx_voice_mask) {
        std::uint32_t mask = *raw.audio->sfx_voice_mask;
        if (mask > 0xFFFF)
            return err(fmt::format("[audio]: sfx_voice_mask must be an address of the SPC700 RAM (0 to 0xFFFF), got {}",
                                   mask));
        c.audio_sfx_mask = static_cast<std::uint16_t>(mask);
    }

    if (raw.resume) {
        OSTREL_TRY(addr, parse_addr(raw.resume->addr));
        c.resume = addr;
    }

    // Each option is appended before the next is checked, so check_option sees every earlier
    // option for the duplicate-key and count checks.
    for (const RawOption& o : raw.option) {
        OSTREL_TRY(option, check_option(o, c.options));
        c.options.push_back(std::move(option));
    }
#undef OSTREL_TRY
    return c;
}

}  // namespace

Result<Config> Config::parse(std::string_view text) {
    auto raw = read_raw(text);
    if (!raw) return err(std::move(raw).error());
    // `text` is passed on so that check can point into it for a refused hook call.
    return check(*raw, text);
}

Result<Config> Config::load(const std::string& path) {
    // The size cap keeps a huge file from being read in full.
    auto text = platform::read_text(path, MAX_FILE_SIZE);
    if (!text) return err(fmt::format("cannot read {}: {}", path::display(path), text.error().text()));
    auto config = parse(*text);
    // Every message from parsing or checking gets the displayed path as its prefix, e.g.
    // "game.toml: bad address: ...".
    if (!config) return err(fmt::format("{}: {}", path::display(path), config.error()));
    return config;
}

}  // namespace ostrel::config
