// The error texts that the road from a profile text and ROM bytes to the
// generated C can give, as patterns: '*' stands for any text (a value, an
// address as the profile wrote it, a quoted text). A fuzz target checks that
// every failure it sees is one of them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ostrel::fuzz {

// '*' matches any run of characters, new lines included; everything else
// stands for itself. Linear in practice: at most one backtracking point.
inline bool glob(std::string_view pat, std::string_view s) {
    std::size_t p = 0, i = 0, star = std::string_view::npos, mark = 0;
    while (i < s.size()) {
        if (p < pat.size() && pat[p] == '*') {
            star = p++;
            mark = i;
        } else if (p < pat.size() && pat[p] == s[i]) {
            ++p;
            ++i;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

template <std::size_t N>
bool any_glob(const std::array<std::string_view, N>& pats, std::string_view s) {
    for (std::string_view p : pats)
        if (glob(p, s)) return true;
    return false;
}

// Config::parse: the reader's several-line form (its position, the line with
// carets, the cause), or one line of the checks. A quoted text may be cut
// ("..." after its closing quote), so a pattern leaves it open.
inline constexpr std::array<std::string_view, 24> CONFIG_ERRORS{
    "TOML parse error at line *, column *\n*|\n* | *\n*|*^\n*\n",
    "bad address: \"*",
    "*: width must be 8 or 16, got *",
    "table at *: size must be 2 or 3, got *",
    "table at *: count must be at most *, got *",
    "table at *: split tables need `lo` and `hi`",
    "table at *: indirect tables need `at`",
    "table at *: only indirect tables can set `at`",
    "duplicate table for site *",
    "inline_helper at *: size must be 2 or 3, got *",
    "duplicate inline_helper *",
    "[game]: crc32 must be 8 hex digits, got \"*",
    "[game]: id must be letters, digits, `_` or `-`, got \"*",
    "hook at *: call must be a C identifier, got \"*",
    "hook at *: *",
    "duplicate * hook for *",
    "[audio]: sfx_voice_mask must be an address of the SPC700 RAM (0 to 0xFFFF), got *",
    "option \"*: key must be 1 to * letters, digits or `_`",
    "option \"*: a profile can declare at most * options",
    "option \"*: label must be printable ASCII (the menu font has no more), got \"*",
    "option \"*: duplicate key",
    "option \"*: names needs at least two entries",
    "option \"*: names *",
    "option \"*: default \"* is not one of [*]",
};

// Rom::from_bytes.
inline constexpr std::array<std::string_view, 1> ROM_ERRORS{"ROM too small (* bytes)"};

// discover::discover.
inline constexpr std::array<std::string_view, 1> DISCOVER_ERRORS{"discovery stopped: more than * path states"};

// generate::generate_sources, with the origin "fuzz.toml" in front where the
// driver puts it (a ROM refused by Rom::from_bytes has no origin).
inline constexpr std::array<std::string_view, 7> GENERATE_ERRORS{
    "ROM too small (* bytes)",
    "fuzz.toml: the ROM has CRC32 *, the profile is for CRC32 * (*)",
    "fuzz.toml: the hook at * calls `*`, which no .c file of the game defines (void *(Cpu *c))",
    "fuzz.toml: hook `*`: * is not an instruction of the code",
    "fuzz.toml: hook `*`: * is not the entry of a function",
    "fuzz.toml: hook `*` is used as a guard (it returns int) and as another kind (it returns void)",
    "fuzz.toml: [resume]: * is not the start of a block",
};

}  // namespace ostrel::fuzz
