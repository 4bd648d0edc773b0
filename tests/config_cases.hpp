// The profile texts of the configuration tests with what Config::parse must
// make of them. The fuzz target's seed corpus is made of the same texts.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "config.hpp"

namespace ostrel::test::config_cases {

using namespace ostrel::config;

// A profile that sets every section once; example_config below builds the Config that parse must
// return for it. Addresses are read as bank:offset, so "01:9F00" becomes 0x019F00, and crc32 is
// read as hex.
inline constexpr std::string_view EXAMPLE = R"toml([game]
id = "example_usa"
name = "Example Game (USA)"
crc32 = "13579BDF"

[[entry]]
addr = "00:8000"
name = "reset"

[[entry]]
addr = "00:8200"
name = "nmi"
m = 16
x = 16

[[table]]
kind = "indirect"
site = "00:8350"
at = "00:8360"
count = 4

[[table]]
kind = "split"
site = "00:8420"
lo = "00:8500"
hi = "00:8510"
count = 16

[[table]]
kind = "inline"
site = "00:8600"
count = 3
bias = 1

[[inline_helper]]
addr = "00:8700"
exit = "00:8718"

[[not_code]]
addr = "01:9F00"

[[no_return]]
addr = "00:8800"

[[assume]]
addr = "00:8900"
m = 16

[[hook]]
addr = "02:A000"
kind = "before"
call = "example_hook"

[[hook]]
addr = "02:A010"
kind = "guard"
call = "example_guard"
ret = "rtl"

[[option]]
key = "difficulty"
label = "Difficulty"
names = ["normal", "hard"]
default = "normal"

[resume]
addr = "00:8050"

[audio]
sfx_voice_mask = 0x40
)toml";

// ---- Texts the reader refuses: where the error points and its message.

struct ReaderError {
    // The whole profile handed to the reader.
    std::string_view text;
    // line and column are 1-based and give where the error points; carets is how many bytes are
    // underlined from there. A key error underlines the key ("version" gives 7), a value error the
    // value ("0x8000" at column 8 gives 6), and a missing key the record's header ("[[table]]"
    // gives 9). Columns count characters: `true` after an é sits at byte 29 but column 28. A byte
    // order mark takes no column, and a multi-line string's carets stop at the end of its first
    // line.
    std::size_t line, column, carets;
    // Messages name a value's kind and show numbers in decimal, so 0x8000 appears as 32768;
    // strings and keys are quoted as quote shows them, cut after 80 characters.
    std::string_view message;
};

// Every reader error comes before any check, and each text fails with exactly one message.
// Sections are read in byte order of their names, and the keys of a record in byte order too. In
// the case with [[table]] before [[assume]], "assume" sorts first, so its m = 300 is blamed even
// though the table's bad kind comes earlier in the file. Missing keys are reported only after
// every present key was read.
inline const ReaderError READER_ERRORS[] = {
    // Unknown keys, matched exactly, pointed at by the key.
    {"version = 1", 1, 1, 7,
     "unknown field `version`, expected one of `entry`, `table`, `inline_helper`, "
     "`not_code`, `no_return`, `assume`, `game`, `hook`, `option`, `resume`, `audio`"},
    {"[[entry]]\nAddr = \"00:8000\"", 2, 1, 4, "unknown field `Addr`, expected one of `addr`, `name`, `m`, `x`"},
    {"[audio]\nvolume = 3", 2, 1, 6, "unknown field `volume`, expected `sfx_voice_mask`"},
    {"[resume]\nfoo = 1", 2, 1, 3, "unknown field `foo`, expected `addr`"},
    {"[game.extra]\nx = 1", 1, 7, 5, "unknown field `extra`, expected one of `id`, `name`, `crc32`"},
    {"[[inline_helper]]\naddr = \"1\"\nexits = \"2\"", 3, 1, 5,
     "unknown field `exits`, expected one of `addr`, `size`, `exit`, `name`"},
    {"[[table]]\nsplit = true", 2, 1, 5,
     "unknown field `split`, expected one of `kind`, `site`, `at`, `lo`, `hi`, `bank`, `count`, `size`, `bias`, "
     "`falls_through`, `name`"},
    {"[[option]]\nvalues = []", 2, 1, 6, "unknown field `values`, expected one of `key`, `label`, `names`, `default`"},
    {"[[assume]]\nw = 8", 2, 1, 1, "unknown field `w`, expected one of `addr`, `m`, `x`"},
    {"[[not_code]]\nat = \"1\"", 2, 1, 2, "unknown field `at`, expected `addr`"},
    // Values of the wrong kind, pointed at by the value, named by their kind.
    {"[[entry]]\naddr = 0x8000", 2, 8, 6, "invalid type: integer `32768`, expected a string"},
    {"[game]\nid = \"a\"\nname = \"b\"\ncrc32 = 0x13579BDF", 4, 9, 10,
     "invalid type: integer `324508639`, expected a string"},
    {"[[entry]]\naddr = true", 2, 8, 4, "invalid type: boolean `true`, expected a string"},
    {"[[entry]]\naddr = 8e3", 2, 8, 3, "invalid type: floating point `8000.0`, expected a string"},
    {"[[entry]]\naddr = 0.5", 2, 8, 3, "invalid type: floating point `0.5`, expected a string"},
    {"[[entry]]\naddr = 1e-7", 2, 8, 4, "invalid type: floating point `0.0000001`, expected a string"},
    {"[[entry]]\naddr = -inf", 2, 8, 4, "invalid type: floating point `-inf`, expected a string"},
    {"[[entry]]\naddr = nan", 2, 8, 3, "invalid type: floating point `NaN`, expected a string"},
    {"[[entry]]\naddr = {}", 2, 8, 2, "invalid type: map, expected a string"},
    {"[[entry]]\naddr = []", 2, 8, 2, "invalid type: sequence, expected a string"},
    {"[[entry]]\naddr = 1979-05-27", 2, 8, 10, "invalid type: map, expected a string"},
    {"[[entry]]\naddr = 07:32", 2, 8, 5, "invalid type: map, expected a string"},  // a time without seconds
    {"[[entry]]\naddr = \"1\"\nm = \"8\"", 3, 5, 3, "invalid type: string \"8\", expected u8"},
    {"[[entry]]\naddr = \"1\"\nm = 8.0", 3, 5, 3, "invalid type: floating point `8.0`, expected u8"},
    {"[[table]]\nfalls_through = \"true\"", 2, 17, 6, "invalid type: string \"true\", expected a boolean"},
    {"[[table]]\nfalls_through = 1", 2, 17, 1, "invalid type: integer `1`, expected a boolean"},
    {"[audio]\nsfx_voice_mask = \"0x40\"", 2, 18, 6, "invalid type: string \"0x40\", expected u32"},
    {"[[option]]\nnames = \"a\"", 2, 9, 3, "invalid type: string \"a\", expected a sequence"},
    {"[[option]]\nnames = [\"a\", 1]", 2, 15, 1, "invalid type: integer `1`, expected a string"},
    {"[[hook]]\nkind = \"a\\tb\\u0301\\n\"", 2, 8, 14,
     "unknown variant `a\tb\xCC\x81\n`, expected one of `before`, "
     "`after`, `replace`, `guard`"},
    {"[[entry]]\nm = \"\\u0000\\\"\\r\\u007F\\u00e9\"", 2, 5, 24,
     "invalid type: string \"\\0\\\"\\r\\u{7f}\xC3\xA9\", expected u8"},
    {"[[entry]]\nm = 'a\tb\xCC\x81\\'", 2, 5, 8, "invalid type: string \"a\\tb\\u{301}\\\\\", expected u8"},
    // Integers outside the key's range.
    {"[[entry]]\naddr = \"1\"\nm = 300", 3, 5, 3, "invalid value: integer `300`, expected u8"},
    {"[[assume]]\nx = -8", 2, 5, 2, "invalid value: integer `-8`, expected u8"},
    {"[[table]]\ncount = -1", 2, 9, 2, "invalid value: integer `-1`, expected usize"},
    {"[[table]]\nsize = -1", 2, 8, 2, "invalid value: integer `-1`, expected u8"},
    {"[[inline_helper]]\nsize = 256", 2, 8, 3, "invalid value: integer `256`, expected u8"},
    {"[[table]]\nbias = 2147483648", 2, 8, 10, "invalid value: integer `2147483648`, expected i32"},
    {"[[table]]\nbias = -2_147_483_649", 2, 8, 14, "invalid value: integer `-2147483649`, expected i32"},
    {"[audio]\nsfx_voice_mask = -1", 2, 18, 2, "invalid value: integer `-1`, expected u32"},
    {"[audio]\nsfx_voice_mask = 0x1_0000_0000", 2, 18, 13, "invalid value: integer `4294967296`, expected u32"},
    // Enumerated texts.
    {"[[table]]\nkind = \"Indirect\"", 2, 8, 10,
     "unknown variant `Indirect`, expected one of `indirect`, `inline`, `split`"},
    {"[[hook]]\nkind = \"Before\"", 2, 8, 8,
     "unknown variant `Before`, expected one of `before`, `after`, `replace`, `guard`"},
    {"[[hook]]\nret = \"rtx\"", 2, 7, 5, "unknown variant `rtx`, expected `rts` or `rtl`"},
    {"[[table]]\nkind = 1", 2, 8, 1, "wanted string or table"},
    {"[[table]]\nkind = true", 2, 8, 4, "wanted string or table"},
    {"[[table]]\nkind = [\"inline\"]", 2, 8, 10, "wanted string or table"},
    {"[[hook]]\nret = 1979-05-27T07:32:00Z", 2, 7, 20, "wanted string or table"},
    {"[[hook]]\nret = { rts = {} }", 2, 7, 12, "invalid type: map, expected a string"},
    // Missing keys, after every key present was read, pointed at by the record.
    {"[[table]]\nkind = \"inline\"\nsite = \"1\"", 1, 1, 9, "missing field `count`"},
    {"[[table]]\ncount = 1", 1, 1, 9, "missing field `kind`"},
    {"[[hook]]\naddr = \"1\"\nkind = \"before\"", 1, 1, 8, "missing field `call`"},
    {"[[hook]]\naddr = \"1\"\nkind = \"before\"\nzz = 1", 4, 1, 2,
     "unknown field `zz`, expected one of `addr`, `kind`, `call`, `ret`, `goto`"},
    {"[[hook]]\nzz = 1\naddr = 5", 3, 8, 1, "invalid type: integer `5`, expected a string"},  // addr sorts first
    {"[resume]", 1, 1, 8, "missing field `addr`"},
    {"[[no_return]]", 1, 1, 13, "missing field `addr`"},
    {"[[not_code]]\n", 1, 1, 12, "missing field `addr`"},
    {"[game]\nname = \"\"\nid = \"x\"", 1, 1, 6, "missing field `crc32`"},
    {"[[option]]\nkey = \"k\"\nlabel = \"L\"\nnames = [\"a\", \"b\"]", 1, 1, 10, "missing field `default`"},
    {"entry = [{ addr = \"1\" }, {}]", 1, 26, 2, "missing field `addr`"},
    // Sections and elements of the wrong kind.
    {"[entry]\naddr = \"1\"", 1, 1, 7, "invalid type: map, expected a sequence"},
    {"entry.addr = \"1\"", 1, 1, 5, "invalid type: map, expected a sequence"},
    {"hook = \"x\"", 1, 8, 3, "invalid type: string \"x\", expected a sequence"},
    {"entry = [1]", 1, 10, 1, "invalid type: integer `1`, expected struct RawEntry"},
    {"not_code = [\"00:8000\"]", 1, 13, 9, "invalid type: string \"00:8000\", expected struct RawAddr"},
    {"hook = [[\"1\", \"before\", \"f\"]]", 1, 9, 20, "invalid type: sequence, expected struct RawHook"},
    {"game = \"x\"", 1, 8, 3, "invalid type: string \"x\", expected struct RawGame"},
    {"[[audio]]", 1, 1, 9, "invalid type: sequence, expected struct RawAudio"},
    {"resume = 1979-05-27", 1, 10, 10, "invalid type: map, expected struct RawResume"},
    // Sections in byte order of their names, whatever the order of the file.
    {"[[table]]\nkind = 1\n[[assume]]\nm = 300", 4, 5, 3, "invalid value: integer `300`, expected u8"},
    {"[resume]\nx = 1\n[audio]\ny = 1", 4, 1, 1, "unknown field `y`, expected `sfx_voice_mask`"},
    {"zzz = 1\n[[entry]]\nm = 1.5", 3, 5, 3, "invalid type: floating point `1.5`, expected u8"},
    // The reader's errors come before any check, wherever they are.
    {"[[entry]]\naddr = \"zz\"\n[audio]\nsfx_voice_mask = -1", 4, 18, 2, "invalid value: integer `-1`, expected u32"},
    // The gutter widens with the line number.
    {"\n\n\n\n\n\n\n\n\n\n\nfoo = 1", 12, 1, 3,
     "unknown field `foo`, expected one of `entry`, `table`, `inline_helper`, `not_code`, `no_return`, `assume`, "
     "`game`, `hook`, `option`, `resume`, `audio`"},
    // Columns count characters, carets bytes; carets stop at the line's end.
    {"entry = [{ name = \"\xC3\xA9\", m = true }]", 1, 28, 4, "invalid type: boolean `true`, expected u8"},
    {"[[entry]]\n\"\xC3\xA9\" = 1", 2, 1, 4, "unknown field `\xC3\xA9`, expected one of `addr`, `name`, `m`, `x`"},
    {"[[entry]]\naddr = \"1\"\nm = \"\"\"\n8\"\"\"", 3, 5, 3, "invalid type: string \"8\", expected u8"},
    {"[[entry]]\r\naddr = \"1\"\r\nm = \"8\"\r\n", 3, 5, 3, "invalid type: string \"8\", expected u8"},
    {"\xEF\xBB\xBFversion = 1", 1, 1, 7,
     "unknown field `version`, expected one of `entry`, `table`, `inline_helper`, `not_code`, `no_return`, "
     "`assume`, `game`, `hook`, `option`, `resume`, `audio`"},
    // TOML 1.1: inline tables over several lines, with trailing commas.
    {"entry = [\n  { addr = \"00:8000\",\n    mm = 16, },\n]", 3, 5, 2,
     "unknown field `mm`, expected one of `addr`, `name`, `m`, `x`"},
    {"entry = [\n  { name = \"00:8000\",\n    m = 16, },\n]", 2, 3, 19, "missing field `addr`"},
    // The TOML library reads a little more than TOML 1.1; such text fails here.
    {"[[entry]]\naddr = 0x1.8p1", 2, 8, 7, "invalid type: floating point `3.0`, expected a string"},
    {"[[entry]]\n+addr = \"1\"", 2, 1, 5, "unknown field `+addr`, expected one of `addr`, `name`, `m`, `x`"},
    {"[[entry]]\n\xC3\xA4"
     "dr = \"1\"",
     2, 1, 4,
     "unknown field `\xC3\xA4"
     "dr`, expected one of `addr`, `name`, `m`, `x`"},
};

// Texts that are not TOML: the reader's own message, at the place it blames.
struct SyntaxError {
    std::string_view text;
    // 1-based, where the library's error points.
    std::size_t line, column;
};

// The seventh case is built with an explicit length of 5 so its two NUL bytes stay in the view; a
// view built from the literal alone would end at the first NUL.
inline const SyntaxError SYNTAX_ERRORS[] = {
    {"a = 1\na = 2", 2, 5},                                               // a key twice
    {"[[entry]]\naddr = 5\n[[hook]]\ncall = \"a\"\ncall = \"b\"", 5, 8},  // before any other error
    {"[game]\nid = \"a\"\n[game]", 3, 1},                                 // a second [game]
    {"[^ame]\nid = \"", 1, 2},
    {"[game]\nname = \"\xFF\"", 2, 8},  // not UTF-8
    {"a = [1,", 1, 8},
    {std::string_view("\xC7\x90\0\0r", 5), 1, 2},
    {"a = 1 \xC3\xA9", 1, 7},
};

// ---- Texts the checks refuse, with their one-line message.

struct CheckError {
    // A profile the reader accepts whole.
    std::string_view text;
    // The full message. Addresses and names in it are spelled as the file writes them, so "
    // 00:8000" keeps its leading space.
    std::string_view message;
};

// Each text here passes the reader and fails a later check. Duplicates are found by parsed
// address, so "00:8100" and "8100" name one site, and the message spells the later record. count
// is read as usize and only then bounded by 65536, so 40000000000 reaches the check. Only the
// first error is reported, in the order of the checks: entries before tables, game before hooks,
// audio before resume, resume before options. A table's size comes before an indirect table's
// `at`, a hook's call before its goto, a hook's own fields before duplicates, and an option's
// label before its names.
inline const CheckError CHECK_ERRORS[] = {
    // Entries.
    {"[[entry]]\naddr = \"00:8000\"\nm = 12", "00:8000: width must be 8 or 16, got 12"},
    {"[[entry]]\naddr = \" 00:8000\"\nx = 0", " 00:8000: width must be 8 or 16, got 0"},
    {"[[entry]]\naddr = \"zz\"", "bad address: \"zz\""},
    // Tables.
    {"[[table]]\nkind = \"indirect\"\nsite = \"00:8000\"\ncount = 1", "table at 00:8000: indirect tables need `at`"},
    {"[[table]]\nkind = \"inline\"\nsite = \"00:8000\"\nat = \"00:9000\"\ncount = 1",
     "table at 00:8000: only indirect tables can set `at`"},
    {"[[table]]\nkind = \"split\"\nsite = \"00:8000\"\nat = \"00:9000\"\nlo = \"00:9000\"\ncount = 1",
     "table at 00:8000: split tables need `lo` and `hi`"},
    {"[[table]]\nkind = \"split\"\nsite = \"00:8000\"\nlo = \"zz\"\nhi = \"00:9000\"\ncount = 1",
     "bad address: \"zz\""},
    {"[[table]]\nkind = \"split\"\nsite = \"00:8000\"\nlo = \"1\"\nhi = \"2\"\nbank = \"-3\"\ncount = 1",
     "bad address: \"-3\""},
    {"[[table]]\nkind = \"indirect\"\nsite = \"00:8000\"\nat = \"1\"\ncount = 1\nsize = 4",
     "table at 00:8000: size must be 2 or 3, got 4"},
    {"[[table]]\nkind = \"inline\"\nsite = \"00:8000\"\ncount = 1\nsize = 0",
     "table at 00:8000: size must be 2 or 3, got 0"},
    {"[[table]]\nkind = \"inline\"\nsite = \"00:8000\"\ncount = 40000000000",
     "table at 00:8000: count must be at most 65536, got 40000000000"},
    {"[[table]]\nkind = \"inline\"\nsite = \"8000\"\ncount = 65537",
     "table at 8000: count must be at most 65536, got 65537"},
    {"[[table]]\nkind = \"inline\"\nsite = \"00:8100\"\ncount = 1\n[[table]]\nkind = \"inline\"\nsite = \"8100\"\n"
     "count = 2",
     "duplicate table for site 8100"},
    {"[[table]]\nkind = \"inline\"\nsite = \"8100\"\ncount = 1\n[[table]]\nkind = \"inline\"\nsite = \"\\t00:81:00\"\n"
     "count = 2",
     "duplicate table for site \t00:81:00"},
    {"[[table]]\nkind = \"inline\"\nsite = \"$\"\ncount = 1", "bad address: \"$\""},
    // Inline helpers.
    {"[[inline_helper]]\naddr = \"00:8700\"\nsize = 4", "inline_helper at 00:8700: size must be 2 or 3, got 4"},
    {"[[inline_helper]]\naddr = \"00:8700\"\n[[inline_helper]]\naddr = \"8700\"", "duplicate inline_helper 8700"},
    {"[[inline_helper]]\naddr = \"00:8700\"\nexit = \"zz\"", "bad address: \"zz\""},
    // Address sets and widths.
    {"[[not_code]]\naddr = \"zz\"", "bad address: \"zz\""},
    {"[[no_return]]\naddr = \"1000000\"", "bad address: \"1000000\""},
    {"[[assume]]\naddr = \"00:8900\"\nm = 9", "00:8900: width must be 8 or 16, got 9"},
    // The game.
    {"[game]\nid = \"a\"\nname = \"\"\ncrc32 = \"12\"", "[game]: crc32 must be 8 hex digits, got \"12\""},
    {"[game]\nid = \"a\"\nname = \"\"\ncrc32 = \"0X0000ABCD\"",
     "[game]: crc32 must be 8 hex digits, got \"0X0000ABCD\""},
    {"[game]\nid = \"a\"\nname = \"\"\ncrc32 = \"+000ABCD\"", "[game]: crc32 must be 8 hex digits, got \"+000ABCD\""},
    {"[game]\nid = \"a\"\nname = \"\"\ncrc32 = \"0000ABCDE\"", "[game]: crc32 must be 8 hex digits, got \"0000ABCDE\""},
    {"[game]\nid = \"a\"\nname = \"\"\ncrc32 = \"0000 ABC\"", "[game]: crc32 must be 8 hex digits, got \"0000 ABC\""},
    {"[game]\nid = \"a/b\"\nname = \"\"\ncrc32 = \"0000ABCD\"",
     "[game]: id must be letters, digits, `_` or `-`, got \"a/b\""},
    {"[game]\nid = \"\"\nname = \"\"\ncrc32 = \"0000ABCD\"",
     "[game]: id must be letters, digits, `_` or `-`, got \"\""},
    {"[game]\nid = \" a\"\nname = \"\"\ncrc32 = \"0000ABCD\"",
     "[game]: id must be letters, digits, `_` or `-`, got \" a\""},
    // Hooks.
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"before\"\ncall = \"f\"\n"
     "[[hook]]\naddr = \"$00:8000\"\nkind = \"before\"\ncall = \"g\"",
     "duplicate Before hook for $00:8000"},
    {"[[hook]]\naddr = \"1\"\nkind = \"guard\"\ncall = \"f\"\nret = \"rts\"\n"
     "[[hook]]\naddr = \"1\"\nkind = \"guard\"\ncall = \"g\"\ngoto = \"2\"",
     "duplicate Guard hook for 1"},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"replace\"\ncall = \"f\"",
     "hook at 00:8000: replace needs `ret` (rts or rtl)"},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"replace\"\ncall = \"f\"\ngoto = \"1\"",
     "hook at 00:8000: replace needs `ret` (rts or rtl)"},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"replace\"\ncall = \"f\"\nret = \"rts\"\ngoto = \"1\"",
     "hook at 00:8000: only guard can set `goto`"},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"after\"\ncall = \"f\"\nret = \"rtl\"\ngoto = \"1\"",
     "hook at 00:8000: only replace and guard can set `ret`"},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"before\"\ncall = \"f\"\ngoto = \"1\"",
     "hook at 00:8000: only guard can set `goto`"},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"guard\"\ncall = \"f\"",
     "hook at 00:8000: guard needs `ret` (rts or rtl) or `goto`"},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"guard\"\ncall = \"f\"\nret = \"rts\"\ngoto = \"1\"",
     "hook at 00:8000: guard takes `ret` or `goto`, not both"},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"before\"\ncall = \"a b\"",
     "hook at 00:8000: call must be a C identifier, got \"a b\""},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"before\"\ncall = \"1a\"",
     "hook at 00:8000: call must be a C identifier, got \"1a\""},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"before\"\ncall = \"\"",
     "hook at 00:8000: call must be a C identifier, got \"\""},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"before\"\ncall = \"f\"\ngoto = \"zz\"", "bad address: \"zz\""},
    // Audio and resume.
    {"[audio]\nsfx_voice_mask = 70000",
     "[audio]: sfx_voice_mask must be an address of the SPC700 RAM (0 to 0xFFFF), got 70000"},
    {"[resume]\naddr = \"zz\"", "bad address: \"zz\""},
    // Options.
    {"[[option]]\nkey = \"lang\"\nlabel = \"Language\"\nnames = [\"en\", \"es\"]\ndefault = \"fr\"",
     "option \"lang\": default \"fr\" is not one of [\"en\", \"es\"]"},
    {"[[option]]\nkey = \"lang\"\nlabel = \"Language\"\nnames = [\"en\", \"es\"]\ndefault = \"en\"\n"
     "[[option]]\nkey = \"lang\"\nlabel = \"Other\"\nnames = [\"a\", \"b\"]\ndefault = \"a\"",
     "option \"lang\": duplicate key"},
    {"[[option]]\nkey = \"lang\"\nlabel = \"Language\"\nnames = [\"en\"]\ndefault = \"en\"",
     "option \"lang\": names needs at least two entries"},
    {"[[option]]\nkey = \"lang\"\nlabel = \"Language\"\nnames = []\ndefault = \"en\"",
     "option \"lang\": names needs at least two entries"},
    {"[[option]]\nkey = \"lang\"\nlabel = \"Language\"\nnames = [\"en\", \"es\", \"en\"]\ndefault = \"en\"",
     "option \"lang\": names must be different, got [\"en\", \"es\", \"en\"]"},
    {"[[option]]\nkey = \"a b\"\nlabel = \"Language\"\nnames = [\"en\", \"es\"]\ndefault = \"en\"",
     "option \"a b\": key must be 1 to 31 letters, digits or `_`"},
    {"[[option]]\nkey = \"\"\nlabel = \"Language\"\nnames = [\"en\", \"es\"]\ndefault = \"en\"",
     "option \"\": key must be 1 to 31 letters, digits or `_`"},
    {"[[option]]\nkey = \"abcdefghijklmnopqrstuvwxyz_01234\"\nlabel = \"L\"\nnames = [\"en\", \"es\"]\n"
     "default = \"en\"",
     "option \"abcdefghijklmnopqrstuvwxyz_01234\": key must be 1 to 31 letters, digits or `_`"},
    {"[[option]]\nkey = \"lang\"\nlabel = \"Language\"\nnames = [\"en\", \"e s\"]\ndefault = \"en\"",
     "option \"lang\": names are letters, digits, `_`, `-` or `.`, got [\"en\", \"e s\"]"},
    {"[[option]]\nkey = \"lang\"\nlabel = \"Language\"\nnames = [\"\", \"es\"]\ndefault = \"es\"",
     "option \"lang\": names are letters, digits, `_`, `-` or `.`, got [\"\", \"es\"]"},
    {"[[option]]\nkey = \"lang\"\nlabel = \"Idioma \xC3\xB1\"\nnames = [\"en\", \"es\"]\ndefault = \"en\"",
     "option \"lang\": label must be printable ASCII (the menu font has no more), got \"Idioma \xC3\xB1\""},
    {"[[option]]\nkey = \"lang\"\nlabel = \"\"\nnames = [\"en\", \"es\"]\ndefault = \"en\"",
     "option \"lang\": label must be printable ASCII (the menu font has no more), got \"\""},
    {"[[option]]\nkey = \"lang\"\nlabel = \"a\\tb\"\nnames = [\"en\", \"es\"]\ndefault = \"en\"",
     "option \"lang\": label must be printable ASCII (the menu font has no more), got \"a\\tb\""},
    {"[[option]]\nkey = \"Lang\"\nlabel = \"L\"\nnames = [\"en\", \"es\"]\ndefault = \"EN\"",
     "option \"Lang\": default \"EN\" is not one of [\"en\", \"es\"]"},
    // First error wins: the order of the checks, not of the file.
    {"[[table]]\nkind = \"inline\"\nsite = \"1\"\ncount = 1\nsize = 4\n[[entry]]\naddr = \"zz\"",
     "bad address: \"zz\""},
    {"[[hook]]\naddr = \"1\"\nkind = \"replace\"\ncall = \"f\"\n[game]\nid = \"\"\nname = \"\"\ncrc32 = \"0000ABCD\"",
     "[game]: id must be letters, digits, `_` or `-`, got \"\""},
    {"[[option]]\nkey = \"\"\nlabel = \"\"\nnames = []\ndefault = \"\"\n[resume]\naddr = \"zz\"\n[audio]\n"
     "sfx_voice_mask = 65536",
     "[audio]: sfx_voice_mask must be an address of the SPC700 RAM (0 to 0xFFFF), got 65536"},
    {"[[option]]\nkey = \"\"\nlabel = \"\"\nnames = []\ndefault = \"\"\n[resume]\naddr = \"zz\"",
     "bad address: \"zz\""},
    {"[[table]]\nkind = \"indirect\"\nsite = \"1\"\nat = \"zz\"\ncount = 1\nsize = 4",
     "table at 1: size must be 2 or 3, got 4"},
    {"[[table]]\nkind = \"split\"\nsite = \"1\"\nat = \"zz\"\ncount = 1", "bad address: \"zz\""},
    {"[game]\nid = \"\"\nname = \"\"\ncrc32 = \"\"", "[game]: crc32 must be 8 hex digits, got \"\""},
    {"[[hook]]\naddr = \"1\"\nkind = \"before\"\ncall = \"\"\ngoto = \"zz\"",
     "hook at 1: call must be a C identifier, got \"\""},
    {"[[hook]]\naddr = \"1\"\nkind = \"before\"\ncall = \"f\"\n"
     "[[hook]]\naddr = \"1\"\nkind = \"before\"\ncall = \"g\"\nret = \"rts\"",
     "hook at 1: only replace and guard can set `ret`"},
    {"[[option]]\nkey = \"k\"\nlabel = \"\"\nnames = [\"a\"]\ndefault = \"x\"\n"
     "[[option]]\nkey = \"k\"\nlabel = \"L\"\nnames = [\"a\"]\ndefault = \"x\"",
     "option \"k\": label must be printable ASCII (the menu font has no more), got \"\""},
};

// ---- Texts that become a Config.

inline Config example_config() {
    // Entries with neither m nor x get Flags{true, true}, and a width of 16 clears the matching
    // flag. The option's default is stored as its index in names, 0 for "normal".
    Config c;
    c.game = GameId{"example_usa", "Example Game (USA)", 0x13579BDF};
    c.entries = {Entry{0x008000, "reset", Flags{true, true}}, Entry{0x008200, "nmi", Flags{false, false}}};
    // Table takes kind, at, split, count, size, bias, falls_through and name in that order. An
    // unset size or bias shows its default, 2 or 0. Indirect and split tables fall through unless
    // told not to; inline tables do not.
    c.tables[0x008350] = Table{TableKind::Indirect, 0x008360, std::nullopt, 4, 2, 0, true, ""};
    // A split table keeps lo and hi in Split, with no bank unless one is given.
    c.tables[0x008420] =
        Table{TableKind::Split, std::nullopt, Split{0x008500, 0x008510, std::nullopt}, 16, 2, 0, true, ""};
    c.tables[0x008600] = Table{TableKind::Inline, std::nullopt, std::nullopt, 3, 2, 1, false, ""};
    // The helper's exit is kept in its InlineHelper and also gathered into helper_exits.
    c.inline_helpers[0x008700] = InlineHelper{2, "", 0x008718};
    c.helper_exits = {0x008718};
    c.not_code = {0x019F00};
    c.no_return = {0x008800};
    c.assume[0x008900] = Flags{false, true};
    c.hooks = {Hook{0x02A000, HookKind::Before, "example_hook", std::nullopt, std::nullopt},
               Hook{0x02A010, HookKind::Guard, "example_guard", HookReturn::Rtl, std::nullopt}};
    c.options = {GameOption{"difficulty", "Difficulty", {"normal", "hard"}, 0}};
    c.resume = 0x008050;
    c.audio_sfx_mask = 0x40;
    return c;
}

struct Accepted {
    std::string_view text;
    // A function pointer lets each case be a capture-less lambda that builds a fresh expected
    // Config whenever it is called.
    Config (*want)();
};

// Empty and comment-only texts give a default Config. Records that repeat an address are handled
// by section: entries and hooks are all kept in file order, not_code and no_return are sets so
// repeats collapse, and a later assume replaces an earlier one. crc32 may carry a lowercase 0x and
// surrounding blanks, though CHECK_ERRORS refuses 0X.
inline const Accepted ACCEPTED[] = {
    {"", [] { return Config{}; }},
    {"# only a comment\n\n   \n", [] { return Config{}; }},
    {EXAMPLE, example_config},
    {"[[entry]]\naddr = \"00:8000\"",
     [] {
         Config c;
         c.entries = {Entry{0x8000, "", Flags{true, true}}};
         return c;
     }},
    {"[[entry]]\naddr = \"00:8000\"\nm = 16\n[[entry]]\naddr = \"00:8000\"\nx = 16\nname = \"again\"",
     [] {
         Config c;
         // m = 16 clears the first flag and x = 16 the second; the two records at 0x8000 stay
         // separate.
         c.entries = {Entry{0x8000, "", Flags{false, true}}, Entry{0x8000, "again", Flags{true, false}}};
         return c;
     }},
    // Table defaults; keys a kind does not use are not even read.
    {"[[table]]\nkind = \"indirect\"\nsite = \"00:8000\"\nat = \"01:0000\"\nlo = \"zz\"\ncount = 0\n"
     "[[table]]\nkind = \"inline\"\nsite = \"00:8010\"\ncount = 65536\nbias = -1\nsize = 3\nname = \"t\"\n"
     "[[table]]\nkind = \"inline\"\nsite = \"00:8020\"\ncount = 2\nfalls_through = true\nbank = \"zz\"\n"
     "[[table]]\nkind = \"split\"\nsite = \"00:8030\"\nlo = \"1\"\nhi = \"2\"\nbank = \"7E:0000\"\ncount = 1\n"
     "falls_through = false",
     [] {
         Config c;
         // The indirect table's stray lo = "zz" and the inline table's bank = "zz" are never read,
         // so they raise no bad address; counts of 0 and 65536 are both in range.
         c.tables[0x8000] = Table{TableKind::Indirect, 0x010000, std::nullopt, 0, 2, 0, true, ""};
         c.tables[0x8010] = Table{TableKind::Inline, std::nullopt, std::nullopt, 65536, 3, -1, false, "t"};
         c.tables[0x8020] = Table{TableKind::Inline, std::nullopt, std::nullopt, 2, 2, 0, true, ""};
         c.tables[0x8030] = Table{TableKind::Split, std::nullopt, Split{1, 2, 0x7E0000}, 1, 2, 0, false, ""};
         return c;
     }},
    {"[[inline_helper]]\naddr = \"00:8700\"\n"
     "[[inline_helper]]\naddr = \"00:8800\"\nsize = 3\nexit = \"00:8799\"\nname = \"h\"",
     [] {
         Config c;
         c.inline_helpers[0x8700] = InlineHelper{2, "", std::nullopt};
         c.inline_helpers[0x8800] = InlineHelper{3, "h", 0x8799};
         c.helper_exits = {0x8799};
         return c;
     }},
    {"[[not_code]]\naddr = \"01:9F00\"\n[[not_code]]\naddr = \"019F00\"\n[[no_return]]\naddr = \"8800\"\n"
     "[[no_return]]\naddr = \"00:8800\"\n[[assume]]\naddr = \"00:8900\"\nm = 16\n[[assume]]\naddr = \"8900\"\nx = 16",
     [] {
         Config c;
         c.not_code = {0x019F00};
         // "8800" and "00:8800" parse to one address, so the set holds it once.
         c.no_return = {0x8800};
         // The second [[assume]] at 0x8900 replaces the first whole, so m is true again and only x
         // = 16 counts.
         c.assume[0x8900] = Flags{true, false};
         return c;
     }},
    {"[game]\nid = \"a-B_9\"\nname = \"\"\ncrc32 = \"0000ABCD\"",
     [] {
         Config c;
         // The id may mix letters, digits, '-' and '_', and name may be empty.
         c.game = GameId{"a-B_9", "", 0xABCD};
         return c;
     }},
    {"[game]\nid = \"x\"\nname = \"X\"\ncrc32 = \"0x0000ABCD\"",
     [] {
         Config c;
         c.game = GameId{"x", "X", 0xABCD};
         return c;
     }},
    {"[game]\nid = \"x\"\nname = \"X\"\ncrc32 = \" 0000abcd\\t\"",
     [] {
         Config c;
         c.game = GameId{"x", "X", 0xABCD};
         return c;
     }},
    {"game.id = \"x\"\ngame.name = \"X\"\ngame.crc32 = \"FFFFFFFF\"",
     [] {
         Config c;
         c.game = GameId{"x", "X", 0xFFFFFFFF};
         return c;
     }},
    {"[[hook]]\naddr = \"00:8000\"\nkind = \"before\"\ncall = \"b\"\n"
     "[[hook]]\naddr = \"8000\"\nkind = \"replace\"\ncall = \"_r1\"\nret = \"rts\"\n"
     "[[hook]]\naddr = \"00:8000\"\nkind = \"after\"\ncall = \"b\"\n"
     "[[hook]]\naddr = \"00:8005\"\nkind = \"guard\"\ncall = \"g\"\ngoto = \"00:8010\"",
     [] {
         Config c;
         // Several hooks may share an address when their kinds differ, and the same call may serve
         // two of them.
         c.hooks = {Hook{0x8000, HookKind::Before, "b", std::nullopt, std::nullopt},
                    Hook{0x8000, HookKind::Replace, "_r1", HookReturn::Rts, std::nullopt},
                    Hook{0x8000, HookKind::After, "b", std::nullopt, std::nullopt},
                    Hook{0x8005, HookKind::Guard, "g", std::nullopt, 0x8010}};
         return c;
     }},
    {"[audio]\nsfx_voice_mask = 0x1A",
     [] {
         Config c;
         c.audio_sfx_mask = 0x1A;
         return c;
     }},
    {"[audio]\nsfx_voice_mask = 0xFFFF",
     [] {
         Config c;
         c.audio_sfx_mask = 0xFFFF;
         return c;
     }},
    {"[audio]", [] { return Config{}; }},
    {"[resume]\naddr = \"00:8034\"",
     [] {
         Config c;
         c.resume = 0x8034;
         return c;
     }},
    {"[[option]]\nkey = \"lang\"\nlabel = \"Language ~!\"\nnames = [\"en\", \"es\"]\ndefault = \"es\"\n"
     "[[option]]\nkey = \"abcdefghijklmnopqrstuvwxyz_0123\"\nlabel = \" \"\nnames = [\"a.b\", \"c-d\", \"E_9\"]\n"
     "default = \"E_9\"",
     [] {
         Config c;
         // Each default is stored as its index: "es" is 1 and "E_9" is 2. A 31-character key and a
         // one-blank label are both allowed.
         c.options = {GameOption{"lang", "Language ~!", {"en", "es"}, 1},
                      GameOption{"abcdefghijklmnopqrstuvwxyz_0123", " ", {"a.b", "c-d", "E_9"}, 2}};
         return c;
     }},
    // TOML 1.1: an inline array of inline tables over several lines, with
    // trailing commas, and the \e and \x escapes.
    {"entry = [\n  { addr = \"00:8000\",\n    name = \"a\\e\\x41\",\n    m = 16, },\n  { addr = '00:9000' },\n]",
     [] {
         Config c;
         // The literal is split after \x1B so that the A after it is not read as part of the hex
         // escape.
         c.entries = {Entry{0x8000,
                            "a\x1B"
                            "A",
                            Flags{false, true}},
                      Entry{0x9000, "", Flags{true, true}}};
         return c;
     }},
    {"\"game\" = { \"id\" = \"x\", name = '''multi\nline''', crc32 = \"\"\"\n0000ABCD\"\"\" }",
     [] {
         Config c;
         // TOML drops the line feed right after opening triple quotes, so the crc32 value is just
         // the eight digits.
         c.game = GameId{"x", "multi\nline", 0xABCD};
         return c;
     }},
};

// `n` options, the last with the key `last_key`.
inline std::string options_text(std::size_t n, std::string_view last_key) {
    // Keys run o0, o1, ... and the last one is replaced, so options_text(3, "z") gives o0, o1 and
    // z. Every option has names a and b, with b as its default.
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        // i + 1 == n holds only on the last pass; when n is 0 the loop never runs and the text is
        // empty.
        std::string key = i + 1 == n ? std::string(last_key) : fmt::format("o{}", i);
        text += "[[option]]\nkey = \"" + key + "\"\nlabel = \"L\"\nnames = [\"a\", \"b\"]\ndefault = \"b\"\n";
    }
    return text;
}

// ---- Deep and wide shapes. Nesting is bounded before the TOML library sees
// the text (it recurses once per level, and 200,000 levels exhausted the
// stack); width costs only memory and time in proportion to the text.

inline std::string repeat(std::string_view part, std::size_t n) {
    // Reserving part.size() * n bytes up front lets the 200,000-part texts below grow without
    // reallocating. An empty part or an n of 0 gives "".
    std::string out;
    out.reserve(part.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += part;
    return out;
}

struct Shape {
    // what names the case in test output; text is the profile.
    std::string what, text;
    std::size_t line, column;  // where the reader's error points
    std::string message;       // the error's last line
};

// The bound counts all four ways of nesting together, so a header of 60 parts followed by a dotted
// key of 60 parts goes past it.
inline const std::string TOO_DEEP =
    "nested deeper than 100 levels (table headers, dotted keys, arrays and inline tables)";

// The TOML library's own message for a line feed inside a string.
inline const std::string UNESCAPED =
    "Error while parsing string: unescaped control characters other than TAB (U+0009) are explicitly prohibited";

// Each depth case is blamed at its 101st level. In "[game" followed by ".t" parts, the k-th ".t"
// starts at column 6 + 2(k - 1), and column 204 gives k = 100, the 101st part. In the dotted key
// under [game], the header is level 1 and "t" level 2, so the 99th ".t", at column 198, is level
// 101.
inline std::vector<Shape> shapes() {
    // Because every deep case is cut at the same level, its column stays the same however large
    // HUGE_COUNT is.
    constexpr std::size_t HUGE_COUNT = 200'000;
    // 200,000 dots placed in a string and in a comment, where they are text and add no levels.
    const std::string dots = repeat(".", HUGE_COUNT);
    std::string keys = "[game]\n";
    for (std::size_t i = 0; i < HUGE_COUNT; ++i) fmt::format_to(std::back_inserter(keys), "k{} = 1\n", i);
    return {
        {"a table header of 200,000 parts", "[game" + repeat(".t", HUGE_COUNT - 1) + "]\n", 1, 204, TOO_DEEP},
        {"after a byte order mark", "\xEF\xBB\xBF[game" + repeat(".t", HUGE_COUNT - 1) + "]\n", 1, 204, TOO_DEEP},
        {"an array-of-tables header of 200,000 parts", "[[entry" + repeat(".t", HUGE_COUNT - 1) + "]]\n", 1, 206,
         TOO_DEEP},
        {"a dotted key of 200,000 parts", "[game]\nt" + repeat(".t", HUGE_COUNT - 1) + " = 1\n", 2, 198, TOO_DEEP},
        {"a dotted key in an inline table", "game = { t" + repeat(".t", HUGE_COUNT - 1) + " = 1 }", 1, 207, TOO_DEEP},
        {"200,000 nested arrays", "a = " + repeat("[", HUGE_COUNT), 1, 104, TOO_DEEP},
        {"200,000 nested inline tables", "a = " + repeat("{b = ", HUGE_COUNT), 1, 500, TOO_DEEP},
        {"a header and a key that are deep together",
         "[game" + repeat(".t", 59) + "]\nt" + repeat(".t", 59) + " = 1\n", 2, 80, TOO_DEEP},
        {"a header of 100 parts is read", "[game" + repeat(".t", 99) + "]\n", 1, 7,
         "unknown field `t`, expected one of `id`, `name`, `crc32`"},
        {"dots in strings and comments are no levels",
         "[game]\nname = \"" + dots + "\"\n# " + dots + "\nid = '''" + repeat(".[{", HUGE_COUNT) + "'''\n", 1, 1,
         "missing field `crc32`"},
        {"an array of 200,000 numbers", "[audio]\nsfx_voice_mask = [" + repeat("1.5, ", HUGE_COUNT) + "]\n", 2, 18,
         "invalid type: sequence, expected u32"},
        {"a table of 200,000 keys", keys, 2, 1, "unknown field `k0`, expected one of `id`, `name`, `crc32`"},
        // Long texts: the line and the message show a part of them.
        {"a string left open for 200,000 characters", "[game]\nname = \"" + repeat("a", HUGE_COUNT) + "\n", 2,
         HUGE_COUNT + 9, UNESCAPED},
        {"a key of 200,000 characters", "[game]\n" + repeat("k", HUGE_COUNT) + " = 1\n", 2, 1,
         "unknown field `" + repeat("k", 80) + "...`, expected one of `id`, `name`, `crc32`"},
        {"a text of 200,000 characters for a number", "[audio]\nsfx_voice_mask = \"" + repeat("v", HUGE_COUNT) + "\"\n",
         2, 18, "invalid type: string \"" + repeat("v", 80) + "\"..., expected u32"},
    };
}

// 50,000 entries, read whole.
inline std::string many_entries() { return repeat("[[entry]]\naddr = \"8000\"\n", 50'000); }

// Collects the text of every case, plus three lists of 16 or 17 options, for the fuzz seed corpus.
// shapes() is rebuilt on every call, so each call builds several texts of hundreds of kilobytes or
// more.
inline std::vector<std::string> all_texts() {
    std::vector<std::string> out;
    for (const auto& c : READER_ERRORS) out.emplace_back(c.text);
    for (const auto& c : SYNTAX_ERRORS) out.emplace_back(c.text);
    for (const auto& c : CHECK_ERRORS) out.emplace_back(c.text);
    for (const auto& c : ACCEPTED) out.emplace_back(c.text);
    // The three option lists differ only in their count and in the last key, which is either valid
    // or "bad key" with a blank.
    out.push_back(options_text(16, "o15"));
    out.push_back(options_text(17, "o16"));
    out.push_back(options_text(17, "bad key"));
    for (const Shape& shape : shapes()) out.push_back(shape.text);
    return out;
}

}  // namespace ostrel::test::config_cases
