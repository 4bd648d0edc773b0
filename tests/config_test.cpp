/*
 * Tests the config reader: address parsing, the 8/16 width rule, and whole profiles read from text
 * and from files. Expected errors come from the shared case tables. Reader errors are rebuilt byte
 * for byte by reader_error, which copies the heading, the quoted line and the caret layout. Hook
 * calls are checked against names the generated C cannot define, including every name scanned out
 * of the runtime header. PrintTo lets gtest show a whole Config when an accepted text parses to
 * the wrong value.
 */
#include "config.hpp"

#include <cctype>
#include <cstring>
#include <fstream>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "common/text.hpp"
#include "config_cases.hpp"
#include "generate.hpp"
#include "support.hpp"

namespace ostrel::config {

// A Config in a form a failed comparison can show.
void PrintTo(const Config& c, std::ostream* os) {
    // Shows an optional address as six upper-case hex digits, or "-" when it is empty, so a
    // missing value and address 0 print differently.
    auto opt = [](const auto& v) { return v ? fmt::format("{:06X}", *v) : std::string("-"); };
    for (const Entry& e : c.entries)
        *os << fmt::format("\n entry {:06X} {} m{} x{}", e.addr, quote(e.name), e.flags.m, e.flags.x);
    // Each field of the optional split is tested on its own, so a table without a split shows "-"
    // in all three places.
    for (const auto& [site, t] : c.tables)
        *os << fmt::format("\n table {:06X} kind{} at {} split {} {} {} count {} size {} bias {} falls {} {}", site,
                           static_cast<int>(t.kind), opt(t.at), t.split ? fmt::format("{:06X}", t.split->lo) : "-",
                           t.split ? fmt::format("{:06X}", t.split->hi) : "-", t.split ? opt(t.split->bank) : "-",
                           t.count, t.size, t.bias, t.falls_through, quote(t.name));
    for (const auto& [a, h] : c.inline_helpers)
        *os << fmt::format("\n helper {:06X} size {} exit {} {}", a, h.size, opt(h.exit), quote(h.name));
    *os << fmt::format("\n exits {:06X}\n no_return {:06X}\n not_code {:06X}", fmt::join(c.helper_exits, " "),
                       fmt::join(c.no_return, " "), fmt::join(c.not_code, " "));
    // Each assumed m/x state, keyed by address.
    for (const auto& [a, f] : c.assume) *os << fmt::format("\n assume {:06X} m{} x{}", a, f.m, f.x);
    if (c.game) *os << fmt::format("\n game {} {} {:08X}", quote(c.game->id), quote(c.game->name), c.game->crc32);
    // A hook without a return kind prints ret-1, because -1 lies outside the values the cast of
    // the enum gives.
    for (const Hook& h : c.hooks)
        *os << fmt::format("\n hook {:06X} kind{} {} ret{} goto {}", h.addr, static_cast<int>(h.kind), h.call,
                           h.ret ? static_cast<int>(*h.ret) : -1, opt(h.goto_));
    for (const GameOption& o : c.options)
        *os << fmt::format("\n option {} {} {} default {}", quote(o.key), quote(o.label), quote_list(o.names),
                           o.default_);
    *os << fmt::format("\n resume {} audio {}", opt(c.resume), opt(c.audio_sfx_mask));
}

}  // namespace ostrel::config

namespace ostrel {
namespace {

using namespace ostrel::config;
using namespace ostrel::test::config_cases;

TEST(ParseAddr, AcceptedAndRefusedTexts) {
    // Leading "$" signs and colons are dropped and surrounding white space is trimmed, while
    // leading zeros never count against the width. For example, "$$$7e:0000" gives 0x7E0000 and
    // "000000000000000000ffffff" gives 0xFFFFFF. A value above 24 bits, such as "1000000", is
    // refused, as are a second "+", a sign after a colon and any white space inside the digits.
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"00:8000", 0x008000},
        {"008000", 0x008000},
        {"8000", 0x008000},
        {"$00:8000", 0x008000},
        {"  00:8000\t", 0x008000},
        {"\u00a000:8000\u3000", 0x008000},  // any Unicode white space
        {"00:80:00", 0x008000},
        {"$$$7e:0000", 0x7E0000},
        {"+ff:ffff", 0xFFFFFF},
        {":+8000", 0x008000},  // colons go before the "+" is judged
        {"000000000000000000ffffff", 0xFFFFFF},
        {"0", 0},
        {"1000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"$", std::nullopt},
        {":", std::nullopt},
        {"+", std::nullopt},
        {"++8000", std::nullopt},
        {"-8000", std::nullopt},
        {"0x8000", std::nullopt},
        {"80 00", std::nullopt},
        {"8000$", std::nullopt},
        {":$8000", std::nullopt},
        {"ffffffffffffffff", std::nullopt},
        {"g000", std::nullopt},
    };
    // ASSERT on ok() stops this case before an error result is dereferenced, and SCOPED_TRACE
    // names the text that failed.
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        auto r = config::parse_addr(text);
        if (want) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(*r, *want);
        } else {
            ASSERT_FALSE(r.ok());
        }
    }
    // The error quotes the text as given, with control characters escaped, so a newline shows as
    // \n.
    EXPECT_EQ(config::parse_addr(" x\n").error(), "bad address: \" x\\n\"");
    EXPECT_EQ(config::parse_addr("").error(), "bad address: \"\"");
}

// No width and 8 both give true and 16 gives false. Any other number is refused, and the message
// is prefixed with the text passed as context.
TEST(Width, EightSixteenOrRefused) {
    EXPECT_TRUE(*width(std::nullopt, "00:8000"));
    EXPECT_TRUE(*width(8, "00:8000"));
    EXPECT_FALSE(*width(16, "00:8000"));
    EXPECT_EQ(width(0, "00:8000").error(), "00:8000: width must be 8 or 16, got 0");
    EXPECT_EQ(width(255, "x").error(), "x: width must be 8 or 16, got 255");
}

// The reader's error as the user sees it, built from the parts the cases
// give: the heading, the numbered line of the text, carets under the span,
// the message.
std::string reader_error(std::string_view text, std::size_t line, std::size_t column, std::size_t carets,
                         std::string_view message) {
    // Skips line-1 newlines to reach the start of the 1-based line. The line must exist in the
    // text.
    std::size_t start = 0;
    for (std::size_t n = 1; n < line; ++n) start = text.find('\n', start) + 1;
    std::string_view rest = text.substr(start);
    std::string_view content = rest.substr(0, rest.find('\n'));
    // A CRLF line is shown without its carriage return, and a leading UTF-8 byte order mark is
    // hidden, matching what the reader prints.
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    std::string gutter(std::to_string(line).size() + 1, ' ');
    // The caret row puts column spaces after the "|". The one extra space matches the space after
    // "| " in the quoted row, so column 1 lands under the line's first byte.
    return "TOML parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + "\n" + gutter +
           "|\n" + std::to_string(line) + " | " + std::string(content) + "\n" + gutter + "|" +
           std::string(column, ' ') + std::string(carets, '^') + "\n" + std::string(message) + "\n";
}

// Each case gives the exact line, column, caret count and message, so the whole error text is
// compared.
TEST(ConfigParse, ReaderErrors) {
    for (const ReaderError& c : READER_ERRORS) {
        SCOPED_TRACE(c.text);
        auto r = Config::parse(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), reader_error(c.text, c.line, c.column, c.carets, c.message));
    }
}

TEST(ConfigParse, ReaderErrorFormInFull) {
    // Two-digit line numbers widen the gutter; carets cover the key's bytes.
    EXPECT_EQ(Config::parse("\n\n\n\n\n\n\n\n\n\n\n[[entry]]\n\xC3\xA9t\xC3\xA9 = 1").error(),
              "TOML parse error at line 13, column 1\n"
              "   |\n"
              "13 | \xC3\xA9t\xC3\xA9 = 1\n"
              "   | ^^^^^\n"
              "unknown field `\xC3\xA9t\xC3\xA9`, expected one of `addr`, `name`, `m`, `x`\n");
    // A long line is shown around the place it blames, 40 characters before
    // it and 100 in all, marked where it was cut.
    const std::string a(150, 'a'), b(150, 'b');
    // The key zz starts at column 169: 15 characters of prefix, then 150 a's, then `", `. The 40
    // characters before it are 37 a's and `", `. The 60 after it are the 16 characters of `zz = 1,
    // name = "` and 44 b's. The caret row therefore has 44 spaces: one after "|", three for "...",
    // then 40.
    EXPECT_EQ(Config::parse("game = { id = \"" + a + "\", zz = 1, name = \"" + b + "\" }").error(),
              "TOML parse error at line 1, column 169\n"
              "  |\n"
              "1 | ..." + std::string(37, 'a') + "\", zz = 1, name = \"" + std::string(44, 'b') + "...\n"
              "  |" + std::string(44, ' ') + "^^\n"
              "unknown field `zz`, expected one of `id`, `name`, `crc32`\n");
    // A value that runs over several lines: carets to the end of its first.
    EXPECT_EQ(Config::parse("[game]\ncrc32 = [\n  1,\n]\n").error(),
              "TOML parse error at line 2, column 9\n"
              "  |\n"
              "2 | crc32 = [\n"
              "  |         ^\n"
              "invalid type: sequence, expected a string\n");
}

// Syntax errors are checked only in shape, not in wording: the heading, a final newline, valid
// UTF-8, and exactly five newlines.
TEST(ConfigParse, SyntaxErrorsComeInTheSameForm) {
    for (const SyntaxError& c : SYNTAX_ERRORS) {
        SCOPED_TRACE(c.text);
        auto r = Config::parse(c.text);
        ASSERT_FALSE(r.ok());
        const std::string& e = r.error();
        std::string heading =
            "TOML parse error at line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + "\n";
        EXPECT_EQ(e.substr(0, heading.size()), heading);
        EXPECT_EQ(e.back(), '\n');
        EXPECT_TRUE(is_utf8(e));
        // Five lines: heading, gutter, the line, carets, the reader's message.
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 5);
    }
    // Bytes that are not UTF-8 are shown as U+FFFD in the quoted line.
    std::string e = Config::parse("[game]\nname = \"\xFF\"").error();
    // EF BF BD is U+FFFD in UTF-8, standing in for the lone FF byte.
    EXPECT_NE(e.find("2 | name = \"\xEF\xBF\xBD\"\n"), std::string::npos) << e;
}

TEST(ConfigParse, DeepAndWideShapes) {
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.what);
        auto r = Config::parse(shape.text);
        ASSERT_FALSE(r.ok());
        const std::string& e = r.error();
        const std::string heading = fmt::format("TOML parse error at line {}, column {}\n", shape.line, shape.column);
        EXPECT_EQ(e.substr(0, heading.size()), heading) << e.substr(0, 300);
        // The message must be the last line whole, which shows the size limit cuts only the quoted
        // text.
        EXPECT_TRUE(e.ends_with("\n" + shape.message + "\n")) << e.substr(e.size() - std::min<std::size_t>(e.size(), 300));
        // However long the text, the error shows a part of it.
        EXPECT_LT(e.size(), 1000u) << e.substr(0, 300);
    }
    // Width alone is not refused: 50,000 entries still parse.
    auto wide = Config::parse(many_entries());
    ASSERT_TRUE(wide.ok()) << wide.error();
    EXPECT_EQ(wide->entries.size(), 50'000u);
}

std::string hook_calling(std::string_view call) {
    return fmt::format("[[hook]]\naddr = \"00:8000\"\nkind = \"before\"\ncall = \"{}\"\n", call);
}

TEST(ConfigParse, HookCallsThatTheGeneratedCCannotDefine) {
    const std::string keyword = "is a C keyword", entry = "is the program's entry point",
                      generated = "is the name of a generated function",
                      runtime = "is a name of the runtime (its names begin with rt_, bus_ and snes_)",
                      header = "is declared by snes_rt.h or the C headers it includes",
                      reserved = "is reserved for the C compiler and library (it begins with `__` or `_` and a capital)",
                      library = "is a name of the C library or of the compiler's headers, which the game is built with",
                      sdl = "is a name of SDL, which the player is built with",
                      player = "is a name of the runtime or the player, which the game is built with";
    // Each refused name is paired with the reason the message must give, since the reasons differ
    // by which set the name falls in.
    const std::pair<std::string_view, std::string> refused[] = {
        {"int", keyword},
        {"while", keyword},
        {"bool", keyword},
        {"main", entry},
        {"SDL_main", entry},
        {"c", "is the parameter of the generated functions (`Cpu *c`), which the call would name"},
        {"f_00_8000", generated},
        {"f_7E_FFFF_body", generated},
        {"rt_tick", runtime},
        {"bus_read8", runtime},
        {"snes_call_entry", runtime},
        {"RT_JUMP", runtime},
        {"game_opt", header},
        {"Cpu", header},
        {"uint8_t", header},
        {"NULL", header},
        {"INT8_MAX", header},
        {"__hook", reserved},
        {"_Hook", reserved},
        {"exit", library},
        {"free", library},
        {"malloc", library},
        {"memcpy", library},
        {"printf", library},
        {"getenv", library},
        {"qsort", library},
        {"sinf", library},
        {"read", library},      // POSIX, in <unistd.h>
        {"errno", library},     // a macro
        {"environ", library},   // a variable
        {"_exit", library},
        {"strcpy_s", library},  // the C runtime of Windows
        {"_mm_set1_epi8", library},
        {"SDL_Init", sdl},
        {"SDLK_a", sdl},
        {"Uint8", sdl},
        {"sram", player},                 // a variable of the hardware core
        {"frame_hook", player},
        {"write_png", player},            // a function of the PPU
        {"cfg", player},                  // the player's settings
        {"Config", player},               // a type
        {"O_SCALE", player},              // an enumerator
        {"PAD_A", player},                // a macro
        {"frame_timer", player},          // the headless runner's
        {"ask_rom", player},              // only on Windows
    };
    for (const auto& [call, why] : refused) {
        SCOPED_TRACE(call);
        const std::string text = hook_calling(call);
        auto r = Config::parse(text);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), reader_error(text, 4, 8, call.size() + 2,
                                          fmt::format("hook at 00:8000: call `{}` {}", call, why)));
    }
    // Near misses that must pass: "f_00_800" and "f_00_8000x" are not the full generated form,
    // "_hook" has a lower-case letter after the underscore, and "Uint9", "int8" and "exit_game"
    // only resemble refused names.
    for (std::string_view call : {"f_00_80ab", "f_00_800", "f_00_8000x", "mainloop", "c2", "_hook", "int8",
                                  "rtx_a", "INT_HOOK", "hk_while", "exit_game", "free_slot", "sdl_init", "reader",
                                  "Uint9"}) {
        auto r = Config::parse(hook_calling(call));
        EXPECT_TRUE(r.ok()) << call << ": " << r.error();
    }
}

// Every name that snes_rt.h declares at file scope, and every macro it
// defines, is refused as a hook's call: the generated C declares the hook
// beside them.
TEST(ConfigParse, NoHookCallNamesWhatTheRuntimeHeaderDeclares) {
    // Block comments are replaced by one space, so the tokens on either side stay apart and the
    // text inside is never scanned for names.
    std::string text(generate::RUNTIME_HEADER);
    for (std::size_t at = text.find("/*"); at != std::string::npos; at = text.find("/*", at))
        text.replace(at, text.find("*/", at) + 2 - at, 1, ' ');
    std::set<std::string> names;
    std::string code;  // the text without preprocessor lines
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(pos, end - pos);
        const std::size_t first = line.find_first_not_of(" \t");
        // Of the preprocessor lines, only #define adds a name, and it is the macro's name up to
        // "(", white space or the end. The other directives are dropped.
        if (first != std::string_view::npos && line[first] == '#') {
            std::string_view rest = line.substr(first + 1);
            rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
            if (rest.starts_with("define")) {
                rest.remove_prefix(6);
                rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
                std::size_t n = 0;
                while (n < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '_')) ++n;
                names.emplace(rest.substr(0, n));
            }
            // A continued preprocessor line goes with it.
            while (end < text.size() && end > 0 && text[end - 1] == '\\') end = std::min(text.find('\n', end + 1), text.size());
        } else {
            // Only lines outside the preprocessor are kept for the declaration scan.
            code.append(line).push_back('\n');
        }
        pos = end + 1;
    }
    int braces = 0, parens = 0;
    // An identifier at brace and paren depth zero, followed by "(", ";", "=" or "[", is taken as
    // declared. For example, `int f(void);` gives f and `} Cpu;` closing a typedef gives Cpu.
    // Struct members and parameters are skipped by the depth counts.
    for (std::size_t i = 0; i < code.size();) {
        const char ch = code[i];
        if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
            std::size_t j = i;
            while (j < code.size() && (std::isalnum(static_cast<unsigned char>(code[j])) || code[j] == '_')) ++j;
            std::size_t k = j;
            while (k < code.size() && std::isspace(static_cast<unsigned char>(code[k]))) ++k;
            // A declarator: the name before its parameters, size, value or end.
            if (braces == 0 && parens == 0 && k < code.size() && std::strchr("(;=[", code[k]))
                names.emplace(code.substr(i, j - i));
            i = j;
            continue;
        }
        braces += ch == '{' ? 1 : ch == '}' ? -1 : 0;
        parens += ch == '(' ? 1 : ch == ')' ? -1 : 0;
        ++i;
    }
    // More than 50 names guards against a scan that silently finds almost nothing, which would let
    // the loop below pass while checking nothing.
    EXPECT_GT(names.size(), 50u);
    for (const std::string& name : names) {
        // "void" is the one word matched only because it stands inside "(void)" just before ")".
        if (name == "void") continue;  // "(void)" after a name
        EXPECT_FALSE(Config::parse(hook_calling(name)).ok()) << name;
    }
}

TEST(ConfigParse, CheckErrors) {
    for (const CheckError& c : CHECK_ERRORS) {
        SCOPED_TRACE(c.text);
        auto r = Config::parse(c.text);
        ASSERT_FALSE(r.ok());
        // Check errors are compared whole; they carry no line or caret part.
        EXPECT_EQ(r.error(), c.message);
    }
}

TEST(ConfigParse, AcceptedTexts) {
    for (const Accepted& c : ACCEPTED) {
        SCOPED_TRACE(c.text);
        auto r = Config::parse(c.text);
        ASSERT_TRUE(r.ok()) << r.error();
        // Compared by value. On a mismatch, gtest prints both sides through PrintTo.
        EXPECT_EQ(*r, c.want());
    }
}

TEST(ConfigParse, AtMostSixteenOptions) {
    auto sixteen = Config::parse(options_text(16, "o15"));
    ASSERT_TRUE(sixteen.ok()) << sixteen.error();
    EXPECT_EQ(sixteen->options.size(), MAX_OPTIONS);
    // The 17th option is the one named in the error.
    EXPECT_EQ(Config::parse(options_text(17, "o16")).error(),
              "option \"o16\": a profile can declare at most 16 options");
    // When the 17th option also has a bad key, the key error is the one reported, not the count.
    EXPECT_EQ(Config::parse(options_text(17, "bad key")).error(),
              "option \"bad key\": key must be 1 to 31 letters, digits or `_`");
}

TEST(ConfigLoad, ReadsTheFileAndNamesItInErrors) {
    test::TempDir dir;
    // Binary mode writes the bytes unchanged, so the Latin-1 byte below reaches the reader as it
    // is. The lambda returns the path for use in the expected messages.
    auto write = [&](const std::string& name, std::string_view bytes) {
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
        return dir.file(name);
    };

    auto good = Config::load(write("good.toml", "[resume]\naddr = \"00:8034\"\n"));
    ASSERT_TRUE(good.ok()) << good.error();
    EXPECT_EQ(good->resume, 0x8034u);

    std::string latin1 = write("latin1.toml", "[game]\nname = \"Pok\xE9mon\"\n");
    // Invalid UTF-8 is refused while reading, under "cannot read", before any TOML parsing.
    EXPECT_EQ(Config::load(latin1).error(), "cannot read " + latin1 + ": stream did not contain valid UTF-8");

    std::string missing = dir.file("missing.toml");
    EXPECT_EQ(Config::load(missing).error(), "cannot read " + missing + ": " + test::NOT_FOUND_TEXT);

    // 70000 is over 0xFFFF, so the check error is prefixed only with the file's path.
    std::string bad = write("bad.toml", "[audio]\nsfx_voice_mask = 70000\n");
    EXPECT_EQ(Config::load(bad).error(),
              bad + ": [audio]: sfx_voice_mask must be an address of the SPC700 RAM (0 to 0xFFFF), got 70000");

    std::string unknown = write("unknown.toml", "[audio]\nvolume = 3\n");
    // A parse error keeps its full reader form after the path prefix. The field list reads
    // "expected `sfx_voice_mask`" because [audio] has a single field.
    EXPECT_EQ(Config::load(unknown).error(), unknown +
                                                 ": TOML parse error at line 2, column 1\n"
                                                 "  |\n"
                                                 "2 | volume = 3\n"
                                                 "  | ^^^^^^\n"
                                                 "unknown field `volume`, expected `sfx_voice_mask`\n");
}

}  // namespace
}  // namespace ostrel
