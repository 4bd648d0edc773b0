#include "generate.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support.hpp"

namespace ostrel::generate {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written as bytes: the test runs on Windows too.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A written name and the file under runtime/ that it is made from.
struct RuntimeName {
    std::string written;
    std::string carried;
};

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
        if (files[i].name == "build_play.bat")
            EXPECT_EQ(without_cr(files[i].text), without_cr(carried));
        else
            EXPECT_EQ(files[i].text, carried);
    }
}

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
    EXPECT_EQ(g.lines(), 25u);
}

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
    EXPECT_EQ(*lines, 2u);
    std::vector<Source> all = runtime_files();
    all.insert(all.end(), g.sources.begin(), g.sources.end());
    for (const Source& s : all) EXPECT_EQ(read_file(fs::path(dir) / s.name), s.text) << s.name;
    std::size_t count = 0;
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
        write_text(tmp.file("play"), "in the way");
        auto r = write_sources(small_output(), tmp.path());
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(tmp.file("play") + ": ")) << r.error();
        for (const char* name : {"snes_rt.h", "snes_headless.c", "snes_core.inc", "snes_ppu.inc", "snes_spc.inc",
                                 "snes_state.inc"})
            EXPECT_TRUE(fs::exists(tmp.file(name))) << name;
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
        fs::create_directories(tmp.file("snes_entry.c"));
        auto r = write_sources(small_output(), tmp.path());
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(tmp.file("snes_entry.c") + ": ")) << r.error();
        EXPECT_TRUE(fs::exists(tmp.file("snes_funcs.h")));
        EXPECT_FALSE(fs::exists(tmp.file("rom_00.c")));
    }
}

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

}  // namespace
}  // namespace ostrel::generate
