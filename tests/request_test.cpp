// The port request: which compiler and which SDL2 it takes, with stand-in
// tools in a PATH of the test's own, and what it remembers of the ROM.
#include "request.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/paths.hpp"
#include "fingerprint.hpp"
#include "rom.hpp"
#include "port_support.hpp"
#include "support.hpp"
#include "tinycc.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using test::RecordingReporter;
using test::ScopedEnv;

// The games these tests start keep their saves in a data folder of the
// tests' own, never in the user's.
struct ScratchData {
    // Held by a namespace-scope object rather than set in each test, so the data folder points at
    // the tests' scratch folder for the whole test program, including every game that port::run
    // starts.
    ScopedEnv env;
    // The folder name is formed by joining the test temp root macro and "/request-data" as
    // adjacent string literals, so the value is fixed when the program is built.
    ScratchData() { env.set("XDG_DATA_HOME", OSTREL_TEST_TMP "/request-data"); }
} scratch_data;

// Creates any missing parent folders first, so a nested path such as "program/sdl2/include/SDL.h"
// is written in one call; binary mode keeps "\r\n" in the text as written, and an existing file is
// overwritten.
void put(const std::string& p, const std::string& text) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file that does not exist reads as an empty string, because a failed ifstream yields no
// characters; the compiler table relies on this when no tool was called and calls.log was never
// created.
std::string read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Both the profile's crc32 and the cache key are derived from this value, so the profile and the
// prepared build always match the ROM that port::run is given.
std::uint32_t demo_crc() { return Rom::load(OSTREL_DEMO_ROM)->crc32(); }

std::string demo_profile(const test::TempDir& dir) {
    const std::string toml = dir.file("demo.toml");
    // {:08X} pads the CRC to eight uppercase hex digits, so a CRC of 0x1A2B is written as
    // "00001A2B"; the profile holds only the game's identity and one entry at 00:8000.
    put(toml, fmt::format("[game]\nid = \"demo\"\nname = \"Demo\"\ncrc32 = \"{:08X}\"\n[[entry]]\naddr = \"00:8000\"\n",
                          demo_crc()));
    return toml;
}

// A complete build of the demo in the cache, with process_child as its game.
std::string prepared_build(const test::TempDir& dir, const std::string& profile, const std::string& cache) {
    // The profile is parsed here so that the fingerprint, and with it the folder name, is the one
    // port::run will look up; a different key would make the run see no complete build.
    auto p = games::load_profile(profile);
    const std::string folder = path::join(cache, port::cache_key(demo_crc(), port::fingerprint(false, *p)));
    fs::create_directories(folder);
    // The copied child becomes the game program, so a test controls the game's exit code and
    // output through the CHILD_* variables it sets.
    fs::copy_file(OSTREL_PROCESS_CHILD, path::join(folder, port::GAME_PROGRAM));
    // EXPECT rather than ASSERT: a failed mark is reported, and the folder is still returned to
    // the caller.
    EXPECT_TRUE(port::mark_complete(folder).ok());
    (void)dir;
    return folder;
}

#ifndef _WIN32
// A stand-in tool: a script that logs its call and ends with `code`.
void tool(const test::TempDir& dir, const std::string& name, int code, const std::string& output = "") {
    // The script appends "<name> <arguments>" to calls.log, prints `output` with no newline, and
    // exits with `code`; the Candidates test compares that log to the exact calls it expects.
    const std::string p = dir.file("bin/" + name);
    put(p, fmt::format("#!/bin/sh\necho \"{} $*\" >> \"{}\"\nprintf '%s' '{}'\nexit {}\n", name, dir.file("calls.log"),
                       output, code));
    // Without execute permission the search could not run the script found on PATH.
    fs::permissions(p, fs::perms::owner_all);
}

TEST(CompilerSearch, Candidates) {
    // One row per situation; `calls` is the expected content of calls.log, and `want` may hold
    // "beside" or "cached" as a path that the loop replaces with the real TinyCC path.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> tools;  // name, exit code of --version
        std::optional<std::string> cc, no_local;
        bool tcc_beside, tcc_cached, build_needed;
        std::optional<port::Compiler> want;
        std::string calls;
        std::string warning;  // when a build is needed and CC names nothing usable
    };
    using K = port::Compiler::Kind;
    // Every tool here answers --version with 0, so the first one asked decides the result.
    const std::vector<std::pair<std::string, int>> all = {{"mycc", 0}, {"my cc", 0}, {"gcc", 0}, {"clang", 0}};
    auto bad_cc = [](const char* cc, const char* instead) {
        return fmt::format("warning: CC names {}, which does not run as a C compiler (it does not answer --version); "
                           "{}",
                           cc, instead);
    };
    // No program of that name: a value with blanks is not split into a
    // command and its arguments.
    auto no_cc = [](const char* cc, const char* instead) {
        // A blank in CC adds "whole" and the note on arguments; for "gcc -m64" the warning reads
        // "no program of that whole name runs (CC is taken as one program's name, ...)".
        const bool blank = std::string_view(cc).find(' ') != std::string_view::npos;
        return fmt::format("warning: CC names {}, and no program of that {}name runs{}; {}", cc,
                           blank ? "whole " : "",
                           blank ? " (CC is taken as one program's name, not a command with arguments)" : "", instead);
    };
    // For example, in "CC fails, a build needed" mycc exits 1 and no gcc script is on PATH, so
    // clang is asked next and answers, giving the log "mycc --version\nclang --version\n" and the
    // bad_cc warning.
    const Case cases[] = {
        {"CC answers, over gcc", all, "mycc", {}, false, false, false, port::Compiler{K::Cc, "mycc"},
         "mycc --version\n", ""},
        {"CC with a blank is one name", all, "my cc", {}, false, false, false, port::Compiler{K::Cc, "my cc"},
         "my cc --version\n", ""},
        {"CC cannot start", all, "nowhere-cc", {}, false, false, false, port::Compiler{K::Cc, "gcc"},
         "gcc --version\n", ""},
        {"CC cannot start, a build needed", all, "nowhere-cc", {}, false, false, true, port::Compiler{K::Cc, "gcc"},
         "gcc --version\n", no_cc("nowhere-cc", "building with gcc instead.")},
        {"CC as a command with arguments, a build needed", all, "gcc -m64", {}, false, false, true,
         port::Compiler{K::Cc, "gcc"}, "gcc --version\n",
         no_cc("gcc -m64", "building with gcc instead.")},
        {"CC fails, a build needed", {{"mycc", 1}, {"clang", 0}}, "mycc", {}, false, false, true,
         port::Compiler{K::Cc, "clang"}, "mycc --version\nclang --version\n",
         bad_cc("mycc", "building with clang instead.")},
        {"CC fails, nothing else", {{"mycc", 1}}, "mycc", {}, false, false, true, std::nullopt, "mycc --version\n",
         bad_cc("mycc", "no other C compiler was found either.")},
        {"CC empty", all, "", {}, false, false, true, port::Compiler{K::Cc, "gcc"}, "gcc --version\n", ""},
        {"gcc fails, clang answers", {{"gcc", 1}, {"clang", 0}}, {}, {}, false, false, false,
         port::Compiler{K::Cc, "clang"}, "gcc --version\nclang --version\n", ""},
        {"no local compilers: 1", all, "mycc", "1", false, false, false, std::nullopt, "", ""},
        {"no local compilers: 0", all, {}, "0", false, false, false, port::Compiler{K::Cc, "gcc"},
         "gcc --version\n", ""},
        {"no local compilers: empty", all, {}, "", false, false, false, port::Compiler{K::Cc, "gcc"},
         "gcc --version\n", ""},
        {"no local compilers, TinyCC beside", all, {}, "1", true, false, true, port::Compiler{K::Tcc, "beside"}, "",
         ""},
        {"none, build needed, TinyCC cached", {}, {}, {}, false, true, true, port::Compiler{K::Tcc, "cached"}, "",
         ""},
        {"none, TinyCC cached, no build", {}, {}, {}, false, true, false, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        ScopedEnv env;
        fs::create_directories(dir.file("bin"));
        for (const auto& [name, code] : c.tools) tool(dir, name, code);
        // PATH holds only the test's own bin folder, so compilers installed on the system are
        // never found and the expected call logs stay exact.
        env.set("PATH", dir.file("bin"));
        env.set("CC", c.cc);
        env.set("VANNIC_NO_LOCAL_COMPILER", c.no_local);
        // Both TinyCC locations live under the temp folder; a file is written at either one only
        // when the case asks for it.
        const std::string beside = dir.file("program/toolchain/tcc/tcc.exe");
        const std::string cached = dir.file("cache/toolchain/tcc/tcc.exe");
        if (c.tcc_beside) put(beside, "tcc");
        if (c.tcc_cached) put(cached, "tcc");
        RecordingReporter reporter;
        auto found = port::find_compiler(dir.file("program"), dir.file("cache"), c.build_needed, false, reporter);
        std::optional<port::Compiler> want = c.want;
        // Placeholders are swapped for the real paths only now, since those paths depend on this
        // iteration's temp folder.
        if (want && want->path == "beside") want->path = beside;
        if (want && want->path == "cached") want->path = cached;
        EXPECT_EQ(found, want);
        // Only the local compilers are asked, and only until one answers.
        EXPECT_EQ(read(dir.file("calls.log")), c.calls);
        EXPECT_EQ(reporter.offers, 0);  // this build carries no download
        EXPECT_EQ(reporter.statuses,
                  c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
}

TEST(CompilerSearch, RealCompilersThroughCc) {
    // Relies on gcc, clang and /usr/bin/clang being installed; the result must carry CC's value
    // exactly as given, whether it is a bare name or a full path.
    for (const std::string cc : {"gcc", "clang", "/usr/bin/clang"}) {
        SCOPED_TRACE(cc);
        ScopedEnv env;
        env.set("CC", cc);
        RecordingReporter reporter;
        EXPECT_EQ(port::find_compiler(std::nullopt, "", false, false, reporter),
                  (port::Compiler{port::Compiler::Kind::Cc, cc}));
    }
}

// With no compiler at all, a complete build starts at once and nothing is
// offered.
TEST(CompilerSearch, NoCompilerWithTheBuildComplete) {
    test::TempDir dir;
    ScopedEnv env;
    fs::create_directories(dir.file("bin"));
    // An empty bin folder on PATH and no CC mean that no compiler can be found.
    env.set("PATH", dir.file("bin"));
    env.set("CC", std::nullopt);
    env.set("CHILD_EXIT", "0");
    const std::string profile = demo_profile(dir);
    // The prepared build means that nothing has to be compiled, so the run starts the copied child
    // at once.
    prepared_build(dir, profile, dir.file("cache"));
    RecordingReporter reporter;
    // The run returns the game's exit code, which is 0 here because of CHILD_EXIT.
    EXPECT_EQ(port::run(OSTREL_DEMO_ROM, dir.file("cache"), true, false, false, {}, {profile}, reporter), 0);
    EXPECT_EQ(reporter.started, 1);
    EXPECT_EQ(reporter.offers, 0);
    EXPECT_TRUE(reporter.errors.empty());
}

TEST(Sdl2Search, Places) {
    struct Case {
        const char* what;
        // "bad" names a folder that has include/ but no SDL.h.
        std::optional<std::string> sdl2_dir;  // "good", "bad", or unset
        bool beside, config;
        std::optional<std::string> want;  // "good", "beside", "system", or none
    };
    const Case cases[] = {
        {"unset, beside", {}, true, true, "beside"},
        {"good", "good", true, true, "good"},
        {"bad: it alone decides", "bad", true, true, {}},
        {"unset, sdl2-config answers", {}, false, true, "system"},
        {"unset, no sdl2-config", {}, false, false, {}},
        {"good, no sdl2-config", "good", false, false, "good"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        ScopedEnv env;
        fs::create_directories(dir.file("bin"));
        // This script answers with a version and exit code 0, which is all that the "system" cases
        // need from sdl2-config.
        if (c.config) tool(dir, "sdl2-config", 0, "2.26.5");
        env.set("PATH", dir.file("bin"));
        put(dir.file("good/include/SDL.h"), "");
        fs::create_directories(dir.file("bad/include"));
        if (c.beside) put(dir.file("program/sdl2/include/SDL.h"), "");
        // The case names are resolved inside the temp folder; unset cases leave SDL2_DIR without a
        // value.
        env.set("SDL2_DIR", c.sdl2_dir ? std::optional<std::string>(dir.file(*c.sdl2_dir)) : std::nullopt);
        std::optional<port::Sdl2> want;
        // A system SDL2 found through sdl2-config carries no folder; the "unset, beside" row
        // expects the folder beside the program, which is found before sdl2-config is asked.
        if (c.want == "system") want = port::Sdl2{};
        else if (c.want == "beside") want = port::Sdl2{dir.file("program/sdl2")};
        else if (c.want) want = port::Sdl2{dir.file(*c.want)};
        EXPECT_EQ(port::find_sdl2(dir.file("program")), want);
    }
}
#endif

// --download-compiler where this build carries no download: the run says so
// before it fails for want of a compiler.
TEST(CompilerSearch, DownloadAgreedWithoutARecord) {
    test::TempDir dir;
    RecordingReporter reporter;
    // With the download agreed to but no download record (std::nullopt), no compiler comes back
    // and only the fixed line is reported.
    EXPECT_EQ(port::offer_tcc(dir.file("cache"), true, reporter, std::nullopt), std::nullopt);
    EXPECT_EQ(reporter.statuses, std::vector<std::string>{std::string(port::NO_DOWNLOAD_LINE)});
    RecordingReporter not_agreed;
    // When not agreed, it stays silent and makes no offer.
    EXPECT_EQ(port::offer_tcc(dir.file("cache"), false, not_agreed, std::nullopt), std::nullopt);
    EXPECT_TRUE(not_agreed.statuses.empty());
    EXPECT_EQ(not_agreed.offers, 0);
}

// A game that stops at a jump its profile does not describe: the run
// returns its code and reports what the stop means.
TEST(RememberedRom, AStopLineIsReported) {
    test::TempDir dir;
    ScopedEnv env;
    env.set("CHILD_EXIT", "5");
    // The child's own record goes to a file, so its standard output carries only the UNRESOLVED
    // line that the run must parse.
    env.set("CHILD_RECORD", dir.file("record.txt"));
    env.set("CHILD_OUT_TEXT", "UNRESOLVED site=C08000 target=C0FFFF\n");
    const std::string profile = demo_profile(dir);
    prepared_build(dir, profile, dir.file("cache"));
    RecordingReporter reporter;
    EXPECT_EQ(port::run(OSTREL_DEMO_ROM, dir.file("cache"), true, false, false, {}, {profile}, reporter), 5);
    ASSERT_EQ(reporter.errors.size(), 1u);
    // The site C08000 from the game's line is shown as C0:8000, and the full line is quoted in
    // parentheses.
    EXPECT_TRUE(reporter.errors[0].starts_with(
        "error: the game stopped at C0:8000 (UNRESOLVED site=C08000 target=C0FFFF): an indirect jump"))
        << reporter.errors[0];
}

TEST(RememberedRom, WrittenAfterAGameThatRan) {
    test::TempDir dir;
    ScopedEnv env;
    env.set("CHILD_EXIT", "3");
    const std::string profile = demo_profile(dir);
    const std::string cache = dir.file("cache");
    prepared_build(dir, profile, cache);
    RecordingReporter reporter;
    EXPECT_EQ(port::run(OSTREL_DEMO_ROM, cache, true, false, false, {}, {profile}, reporter), 3);
    // The remembered path is the absolute ROM path, and the second file holds that path's parent
    // folder.
    const std::string rom = *platform::absolute(OSTREL_DEMO_ROM);
    EXPECT_EQ(read(path::join(cache, "last-rom.txt")), rom);
    EXPECT_EQ(read(path::join(cache, "last-rom-dir.txt")), std::string(*path::parent(rom)));
    EXPECT_EQ(port::last_rom_dir(cache), std::string(*path::parent(rom)));
}

// Links planted at the remembered files' names are replaced as themselves:
// the files they lead to keep every byte.
TEST(RememberedRom, NeverWrittenThroughALink) {
    test::TempDir dir;
    ScopedEnv env;
    env.set("CHILD_EXIT", "0");
    const std::string profile = demo_profile(dir);
    const std::string cache = dir.file("cache");
    prepared_build(dir, profile, cache);
    put(dir.file("victim.txt"), "the user's");
    std::error_code ec;
    for (const char* name : {"last-rom.txt", "last-rom-dir.txt"})
        if (!ec) fs::create_symlink(dir.file("victim.txt"), path::join(cache, name), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    RecordingReporter reporter;
    EXPECT_EQ(port::run(OSTREL_DEMO_ROM, cache, true, false, false, {}, {profile}, reporter), 0);
    // The run replaced the links themselves, so the file they pointed to keeps its text.
    EXPECT_EQ(read(dir.file("victim.txt")), "the user's");
    const std::string rom = *platform::absolute(OSTREL_DEMO_ROM);
    EXPECT_EQ(read(path::join(cache, "last-rom.txt")), rom);
    EXPECT_EQ(read(path::join(cache, "last-rom-dir.txt")), std::string(*path::parent(rom)));
    EXPECT_FALSE(fs::is_symlink(path::join(cache, "last-rom.txt")));
}

TEST(RememberedRom, LeftAloneAfterAFailure) {
    test::TempDir dir;
    const std::string cache = dir.file("cache");
    put(path::join(cache, "last-rom.txt"), "before");
    // Blanks and the trailing "\r\n" around the folder are trimmed on reading, giving "C:\\games".
    put(path::join(cache, "last-rom-dir.txt"), "  C:\\games \r\n");
    EXPECT_EQ(port::last_rom_dir(cache), "C:\\games");
    RecordingReporter reporter;
    // No profile at all: an unknown ROM.
    EXPECT_EQ(port::run(OSTREL_DEMO_ROM, cache, true, false, false, {}, {}, reporter), 2);
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_TRUE(reporter.errors[0].starts_with("error: unknown ROM: CRC32 ")) << reporter.errors[0];
    EXPECT_EQ(read(path::join(cache, "last-rom.txt")), "before");
    // A cache folder that does not exist gives an empty folder rather than an error.
    EXPECT_EQ(port::last_rom_dir(dir.file("none")), "");
}

#ifdef _WIN32
// Visual Studio is what its locator names, when vcvars64.bat is below it.
TEST(CompilerSearch, VisualStudioThroughItsLocator) {
    test::TempDir dir;
    ScopedEnv env;
    // A fixed installer location outside the temp folder; the file copied into it is removed at
    // the end of the test.
    const std::string installer = "C:\\Program Files (x86)\\Microsoft Visual Studio\\Installer";
    fs::create_directories(installer);
    fs::copy_file(OSTREL_PORT_HELPER, installer + "\\vswhere.exe", fs::copy_options::overwrite_existing);
    fs::create_directories(dir.file("bin"));
    env.set("PATH", dir.file("bin"));
    env.set("CC", std::nullopt);
    // The helper prints this value, with blanks and "\r\n" around the folder, so the search has to
    // trim it.
    env.set("STANDIN_VSWHERE", "  " + dir.file("vs") + "\r\n");
    RecordingReporter reporter;
    // The locator names a folder, but no vcvars64.bat exists below it yet, so nothing is found.
    EXPECT_EQ(port::find_compiler(std::nullopt, dir.file("cache"), false, false, reporter), std::nullopt);
    const std::string vcvars = dir.file("vs/VC/Auxiliary/Build/vcvars64.bat");
    put(vcvars, "@echo off\r\n");
    EXPECT_EQ(port::find_compiler(std::nullopt, dir.file("cache"), false, false, reporter),
              (port::Compiler{port::Compiler::Kind::Msvc, vcvars}));
    fs::remove(installer + "\\vswhere.exe");
}
#endif

}  // namespace
}  // namespace ostrel
