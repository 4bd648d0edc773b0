/*
 * Tests the runtime files carried into every output, the CRLF conversion, line counting, writing
 * the sources to disk, and the driver that turns ROM bytes and a profile into generated C.
 * RUNTIME_NAMES fixes each runtime file's written name, its order, and the file under runtime/
 * that it comes from. small_output and small_game supply a minimal generated set and a minimal ROM
 * to the write and generation tests. The write tests check what exists on disk after each kind of
 * failure, and together they show the write order: runtime files, then the header, entry and
 * banks, then the game's files under game/.
 */
#include "generate.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "rom_builder.hpp"
#include "support.hpp"

namespace ostrel::generate {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Binary mode keeps the CR bytes for the comparisons; a file that cannot be opened reads as an
// empty string, which the carried-file check catches.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written as bytes: the test runs on Windows too.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Removes every CR, so "a\r\nb" and "a\nb" compare equal.
std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A written name and the file under runtime/ that it is made from.
struct RuntimeName {
    // The path written into the output folder, relative to it.
    std::string written;
    // The file name in the runtime folder given by OSTREL_RUNTIME_DIR.
    std::string carried;
};

// The order here is the order runtime_files must return, and build_play.bat last is what
// files.back() in the CRLF test relies on.
const std::vector<RuntimeName> RUNTIME_NAMES = {
    {"snes_rt.h", "snes_rt.h"},
    {"snes_headless.c", "headless.c"},
    {"snes_core.inc", "snes_core.inc"},
    {"snes_ppu.inc", "snes_ppu.inc"},
    {"snes_spc.inc", "snes_spc.inc"},
    {"snes_state.inc", "snes_state.inc"},
    {"play/snes_play.c", "play.c"},
    {"play/play_cfg.h", "play_cfg.h"},
    {"play/play_ui.h", "play_ui.h"},
    {"play/play_i18n.h", "play_i18n.h"},
    {"play/play_gl.h", "play_gl.h"},
    {"play/play_icon.h", "play_icon.h"},
    {"play/play_state.h", "play_state.h"},
    {"play/play_touch.h", "play_touch.h"},
    {"play/play_view.h", "play_view.h"},
    {"play/play_menu.h", "play_menu.h"},
    {"play/play_perf.h", "play_perf.h"},
    {"build_play.bat", "build_play.bat"},
};

TEST(RuntimeFiles, NamesOrderAndBytes) {
    const std::vector<Source> files = runtime_files();
    ASSERT_EQ(files.size(), RUNTIME_NAMES.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(files[i].name, RUNTIME_NAMES[i].written);
        const std::string carried = read_file(fs::path(OSTREL_RUNTIME_DIR) / RUNTIME_NAMES[i].carried);
        ASSERT_FALSE(carried.empty());
        // The batch file is compared with CRs removed because the carried copy's line ends depend
        // on the checkout, while the written copy is always CRLF; every other file must match byte
        // for byte.
        if (files[i].name == "build_play.bat")
            EXPECT_EQ(without_cr(files[i].text), without_cr(carried));
        else
            EXPECT_EQ(files[i].text, carried);
    }
}

// Every LF must follow a CR and every CR must precede an LF, and the text must end in CRLF.
TEST(RuntimeFiles, BuildScriptHasOnlyCrlf) {
    const std::vector<Source> files = runtime_files();
    const std::string& bat = files.back().text;
    ASSERT_FALSE(bat.empty());
    EXPECT_EQ(bat.substr(bat.size() - 2), "\r\n");
    for (std::size_t i = 0; i < bat.size(); ++i) {
        if (bat[i] == '\n') {
            EXPECT_TRUE(i > 0 && bat[i - 1] == '\r') << "lone line feed at " << i;
        } else if (bat[i] == '\r') {
            EXPECT_TRUE(i + 1 < bat.size() && bat[i + 1] == '\n') << "lone carriage return at " << i;
        }
    }
}

// to_crlf drops every CR and writes each LF as CRLF: "a\rb\n\n" gives "ab\r\n\r\n" and "a\r\r\nb"
// gives "a\r\nb"; no final line end is added.
TEST(RuntimeFiles, CrlfWhateverTheCheckout) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\r\r\nb", "a\r\nb"},
        {"a\rb\n\n", "ab\r\n\r\n"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(to_crlf(in), want) << in;
}

// A line is counted for each LF plus one for an unterminated last line: "a\nb" is 2, "a\n" is 1,
// "" is 0.
TEST(Lines, Counted) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0}, {"\n", 1}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\n\n", 2}, {"\n\n\n", 3},
    };
    for (const auto& [text, n] : cases) EXPECT_EQ(count_lines(text), n) << text;

    // The header and the banks count; the entry file and the game's C do not.
    Generated g;
    g.output.header = "a\nb\nc\n";
    g.output.entry = "x\ny\n";
    g.output.banks[0] = std::string(10, '\n');
    g.output.banks[1] = std::string(11, '\n') + "last";
    g.sources.push_back(Source{"game/x.c", "1\n2\n"});
    // 3 header lines + 10 in bank 0 + 12 in bank 1 (11 LFs and "last") = 25; the entry's 2 and the
    // game file's 2 are not counted.
    EXPECT_EQ(g.lines(), 25u);
}

// The sources mirror the output in the order generate_sources gives them, and "game/extra.c" makes
// the writer create a subfolder.
Generated small_output() {
    Generated g;
    g.output.header = "/* h */\n";
    g.output.banks[0] = "/* b0 */\n";
    g.sources = {Source{"snes_funcs.h", "/* h */\n"}, Source{"snes_entry.c", "/* e */\n"},
                 Source{"rom_00.c", "/* b0 */\n"}, Source{"game/extra.c", "int x;\n"}};
    return g;
}

TEST(WriteSources, MakesTheFoldersAndWritesEveryFile) {
    TempDir tmp;
    const std::string dir = tmp.file("a/b/out");
    const Generated g = small_output();
    auto lines = write_sources(g, dir);
    ASSERT_TRUE(lines) << lines.error();
    // The result is the line count of the output: 1 header line + 1 bank line = 2.
    EXPECT_EQ(*lines, 2u);
    std::vector<Source> all = runtime_files();
    all.insert(all.end(), g.sources.begin(), g.sources.end());
    for (const Source& s : all) EXPECT_EQ(read_file(fs::path(dir) / s.name), s.text) << s.name;
    std::size_t count = 0;
    // Counting every regular file proves nothing was written beyond the runtime files and the
    // sources.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) count += entry.is_regular_file();
    EXPECT_EQ(count, all.size());
}

TEST(WriteSources, ReplacesFilesAndKeepsOthers) {
    TempDir tmp;
    const std::string dir = tmp.path();
    fs::create_directories(fs::path(dir) / "play");
    write_text(fs::path(dir) / "snes_rt.h", "old header, much longer than nothing at all\n");
    write_text(fs::path(dir) / "play" / "snes_play.c", "old");
    write_text(fs::path(dir) / "rom_00.c", "old bank, longer than the new one\n");
    write_text(fs::path(dir) / "rom_05.c", "a bank of an earlier output\n");
    ASSERT_TRUE(write_sources(small_output(), dir));
    EXPECT_EQ(read_file(fs::path(dir) / "snes_rt.h"), RUNTIME_HEADER);
    EXPECT_EQ(read_file(fs::path(dir) / "play" / "snes_play.c"), PLAY_RUNTIME);
    EXPECT_EQ(read_file(fs::path(dir) / "rom_00.c"), "/* b0 */\n");
    EXPECT_EQ(read_file(fs::path(dir) / "rom_05.c"), "a bank of an earlier output\n");
}

TEST(WriteSources, FirstErrorEndsTheWriting) {
    // A file where a folder must go: the runtime files before it are written,
    // nothing after it.
    {
        TempDir tmp;
        // A file named "play" stands where the play/ folder must be created.
        write_text(tmp.file("play"), "in the way");
        auto r = write_sources(small_output(), tmp.path());
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(tmp.file("play") + ": ")) << r.error();
        for (const char* name : {"snes_rt.h", "snes_headless.c", "snes_core.inc", "snes_ppu.inc", "snes_spc.inc",
                                 "snes_state.inc"})
            EXPECT_TRUE(fs::exists(tmp.file(name))) << name;
        // build_play.bat comes after the play/ files in the runtime order, so it was never
        // reached.
        EXPECT_FALSE(fs::exists(tmp.file("build_play.bat")));
        EXPECT_FALSE(fs::exists(tmp.file("snes_funcs.h")));
    }
    // The same for the game's folder: the runtime and the generated files
    // before it are there.
    {
        TempDir tmp;
        write_text(tmp.file("game"), "in the way");
        auto r = write_sources(small_output(), tmp.path());
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(tmp.file("game") + ": ")) << r.error();
        EXPECT_TRUE(fs::exists(tmp.file("build_play.bat")));
        EXPECT_TRUE(fs::exists(tmp.file("rom_00.c")));
    }
    // A file that cannot be replaced (a folder by its name) names the file.
    {
        TempDir tmp;
        // A folder named like a generated file makes opening that file fail; snes_funcs.h, written
        // before it, exists, and rom_00.c, written after, does not.
        fs::create_directories(tmp.file("snes_entry.c"));
        auto r = write_sources(small_output(), tmp.path());
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(tmp.file("snes_entry.c") + ": ")) << r.error();
        EXPECT_TRUE(fs::exists(tmp.file("snes_funcs.h")));
        EXPECT_FALSE(fs::exists(tmp.file("rom_00.c")));
    }
}

// When the output folder is a file, the error names it, the file is left unchanged, and nothing
// else is created beside it.
TEST(WriteSources, OutputFolderThatIsAFile) {
    TempDir tmp;
    const std::string dir = tmp.file("out");
    write_text(dir, "a file");
    auto r = write_sources(small_output(), dir);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(dir + ": ")) << r.error();
    EXPECT_EQ(read_file(dir), "a file");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

// ---- the generation driver ----

// The reset vector points at 00:8000: JSR $8010 ; STP, and 00:8010: RTS.
std::vector<std::uint8_t> small_game() {
    test::RomBuilder b;
    // The reset vector bytes are little-endian, so {0x00, 0x80} gives $8000, and the JSR operand
    // {0x10, 0x80} gives $8010.
    b.at(0x008000, {0x20, 0x10, 0x80, 0xDB}).at(0x008010, {0x60}).at(0x00FFFC, {0x00, 0x80});
    return b.image();
}

GameProfile profile_for(const std::vector<std::uint8_t>& image, std::string extra, std::vector<Source> sources) {
    GameProfile p;
    p.name = "Tiny";
    p.origin = "games/t.toml";
    // The CRC is taken from the image, so the profile matches unless a test changes it; extra is
    // appended after the [game] table to add hooks or a resume point.
    p.crc32 = Rom::from_bytes(image).value().crc32();
    p.config = fmt::format("[game]\nid = \"t\"\nname = \"Tiny\"\ncrc32 = \"{:08X}\"\n{}", p.crc32, extra);
    p.sources = std::move(sources);
    return p;
}

std::vector<std::string> names_of(const Generated& g) {
    std::vector<std::string> out;
    for (const Source& s : g.sources) out.push_back(s.name);
    return out;
}

TEST(GenerateSources, NamesOrderAndTexts) {
    const auto image = small_game();
    const auto g = generate_sources(image, profile_for(image, "", {Source{"extra.c", "int x;\n"}}));
    ASSERT_TRUE(g) << g.error();
    // f_00_8010 is the function reached through the JSR, and the entry table lists the reset root
    // at 00:8000.
    EXPECT_EQ(names_of(*g), (std::vector<std::string>{"snes_funcs.h", "snes_entry.c", "rom_00.c", "game/extra.c"}));
    EXPECT_EQ(g->sources[0].text, g->output.header);
    EXPECT_EQ(g->sources[1].text, g->output.entry);
    EXPECT_EQ(g->sources[2].text, g->output.banks.at(0));
    EXPECT_NE(g->sources[2].text.find("void f_00_8010(Cpu *c) {"), std::string::npos);
    EXPECT_NE(g->sources[1].text.find("{0x008000, f_00_8000}"), std::string::npos);
    EXPECT_EQ(g->sources[3].text, "int x;\n");
    EXPECT_GT(g->lines(), 0u);

    // A copier header in front changes nothing.
    std::vector<std::uint8_t> headed(0x200 + image.size(), 0xEE);
    std::copy(image.begin(), image.end(), headed.begin() + 0x200);
    const auto same = generate_sources(headed, profile_for(image, "", {Source{"extra.c", "int x;\n"}}));
    ASSERT_TRUE(same) << same.error();
    EXPECT_EQ(same->sources, g->sources);
}

TEST(GenerateSources, Errors) {
    const auto image = small_game();
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        GameProfile profile;
        std::string error;
    };
    GameProfile other = profile_for(image, "", {});
    const std::uint32_t crc = other.crc32;
    // Flipping the lowest bit gives a CRC that cannot match; the message shows the ROM's CRC and
    // the profile's.
    other.crc32 ^= 1;
    const Source header_only{"hooks.h", "void my_hook(Cpu *c) {}\n"};
    const std::string hook = "[[hook]]\naddr = \"00:8010\"\nkind = \"before\"\ncall = \"my_hook\"\n";
    // 0x7FFF is 32767 bytes; 00:8003 is the STP after the 3-byte JSR, an instruction but no
    // function entry, and 00:8001 lies inside the JSR's operand; each error is matched by its
    // prefix only.
    const std::vector<Case> cases = {
        {"too small", std::vector<std::uint8_t>(0x7FFF), profile_for(image, "", {}), "ROM too small (32767 bytes)"},
        {"another ROM's profile", image, other,
         fmt::format("games/t.toml: the ROM has CRC32 {:08X}, the profile is for CRC32 {:08X} (Tiny)", crc,
                     crc ^ 1)},
        {"a profile that does not parse", image, profile_for(image, "[resume]\naddr = 5\n", {}),
         "games/t.toml: TOML parse error"},
        {"a hook without its C", image, profile_for(image, hook, {}),
         "games/t.toml: the hook at 008010 calls `my_hook`, which no .c file of the game defines (void my_hook(Cpu "
         "*c))"},
        {"a hook defined in a header only", image, profile_for(image, hook, {header_only}),
         "games/t.toml: the hook at 008010 calls `my_hook`, which no .c file of the game defines (void my_hook(Cpu "
         "*c))"},
        {"a hook that is no function entry", image,
         profile_for(image, "[[hook]]\naddr = \"00:8003\"\nkind = \"after\"\ncall = \"h\"\n",
                     {Source{"h.c", "void h(Cpu *c) {}\n"}}),
         "games/t.toml: hook `h`: 00:8003 is not the entry of a function"},
        {"a resume block that is none", image,
         profile_for(image, "[resume]\naddr = \"00:8001\"\n", {}),
         "games/t.toml: [resume]: 00:8001 is not the start of a block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = generate_sources(c.bytes, c.profile);
        ASSERT_FALSE(g);
        EXPECT_TRUE(g.error().starts_with(c.error)) << g.error();
    }
    // Found in a .c file, as int or void, for any kind of hook.
    const auto found = generate_sources(image, profile_for(image, hook, {Source{"a.c", "int my_hook(Cpu *c);\n"}}));
    // A declaration alone, with no body, satisfies the check.
    EXPECT_TRUE(found) << found.error();
}

TEST(GenerateWithConfig, RootsAndBareErrors) {
    const Rom rom = Rom::from_bytes(small_game()).value();
    config::Config none;
    // Without entries the reset vector's target, 00:8000, is the only root, with Flags::RESET.
    EXPECT_EQ(default_roots(rom, none), (std::vector<discover::Root>{{0x008000, Flags::RESET}}));
    // With entries the reset vector is no root.
    config::Config entries;
    entries.entries = {config::Entry{0x008010, "", Flags{false, true}}};
    // The entry's flags pass into its root unchanged.
    EXPECT_EQ(default_roots(rom, entries), (std::vector<discover::Root>{{0x008010, Flags{false, true}}}));
    const auto only = generate_with_config(rom, entries, {});
    ASSERT_TRUE(only) << only.error();
    // Only the RTS at 00:8010 is reached from that root, so f_00_8000 is neither generated nor
    // listed.
    EXPECT_EQ(only->output.functions, 1u);
    EXPECT_EQ(only->output.entry.find("{0x008000, f_00_8000}"), std::string::npos);

    // The emitter's errors come without a prefix.
    config::Config hooked;
    // The guard sits at 00:8001, inside the JSR's operand; with no profile involved, the message
    // carries no file prefix.
    hooked.hooks = {config::Hook{0x008001, config::HookKind::Guard, "g", config::HookReturn::Rts, {}}};
    auto g = generate_with_config(rom, hooked, {});
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error(), "hook `g`: 00:8001 is not an instruction of the code");
    config::Config resumed;
    resumed.resume = 0x008001;
    g = generate_with_config(rom, resumed, {});
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error(), "[resume]: 00:8001 is not the start of a block");
}

TEST(GenerateWithConfig, TouchesNoDisk) {
    // The working folder's listing is compared before and after, showing that generate_with_config
    // works in memory only.
    const auto before = platform::list_dir(".");
    ASSERT_TRUE(before);
    const Rom rom = Rom::from_bytes(small_game()).value();
    ASSERT_TRUE(generate_with_config(rom, {}, {Source{"x.c", "int x;\n"}}));
    const auto after = platform::list_dir(".");
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *before);
}

}  // namespace
}  // namespace ostrel::generate
