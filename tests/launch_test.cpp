// Compile drivers, build and launch: a ROM and its profile become a cached
// game.exe and a running game. Real compilers build the demo on Linux; a
// stand-in compiler (port_helper under another name) shows what each driver
// runs, and process_child stands in for a built game. Runs that need a
// process of their own (the saves folder beside the program, concurrent
// runs, the Visual Studio environment kept per process) go through
// port_helper's launch command.
#include "launch.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cache.hpp"
#include "common/paths.hpp"
#include "fingerprint.hpp"
#include "port.hpp"
#include "rom.hpp"
#include "port_support.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using test::RecordingReporter;
using test::ScopedEnv;

// The games these tests start keep their saves in a data folder of the
// tests' own, never in the user's.
struct ScratchData {
    // Held for the whole run of the test program, so the setting made in the constructor stays in
    // place for every test in this file.
    ScopedEnv env;
    // Runs during static initialisation, before any test starts. Saves candidates come from
    // XDG_DATA_HOME, so games launched here keep their saves under launch-data/vannic/saves in the
    // test folder.
    ScratchData() { env.set("XDG_DATA_HOME", OSTREL_TEST_TMP "/launch-data"); }
} scratch_data;

#ifdef _WIN32
// Suffix given to each copy of port_helper, so the copy keeps a name the system runs as a program.
const std::string EXE = ".exe";
#else
const std::string EXE = "";
#endif

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty iterator range
// and so an empty string, not an error.
std::string read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Parent folders are made first, so a test can plant a file deep in a fresh temporary folder in
// one call. An existing file is overwritten, not appended to.
void put(const std::string& p, const std::string& text) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A trailing newline adds no empty last line, but inner blank lines are kept, and a '\r' stays on
// its line. Example: "a\n\nb\n" gives "a", "", "b", then start reaches the size and the loop ends.
// Empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Always returns at least one piece. Neighbouring separators give empty pieces, and empty text
// gives {""}. Example: "cc\t-c\tx.c" gives "cc", "-c", "x.c". Log lines are split at tabs, so
// arguments that hold blanks stay whole.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = line.find(sep, start);
        out.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// The entry points that every demo profile in these tests shares, as bank:offset addresses. They
// follow the [game] table, which demo_profile writes first.
const std::string DEMO_PROFILE_ENTRIES =
    "[[entry]]\naddr = \"00:8000\"\nname = \"reset\"\n\n"
    "[[entry]]\naddr = \"00:8205\"\nname = \"nmi\"\n\n"
    "[[entry]]\naddr = \"00:821A\"\nname = \"ignore\"\n";

// Reloads the demo ROM on each call. Its CRC fills the crc32 field of profiles, names the lock
// file and goes into every cache key.
std::uint32_t demo_crc() { return Rom::load(OSTREL_DEMO_ROM)->crc32(); }

// A profile of the demo in the folder, with its C files (in a folder named
// after the profile) when there are any.
std::string demo_profile(const test::TempDir& dir, const std::string& stem,
                         const std::map<std::string, std::string>& c_files = {}) {
    // The profile goes beside its C files, as dir/<stem>.toml.
    const std::string toml = dir.file(stem + ".toml");
    // The CRC is written as eight upper-case hex digits, the same form as "0012ABCD" in the
    // unknown-ROM profiles below.
    put(toml, fmt::format("[game]\nid = \"demo\"\nname = \"Demo\"\ncrc32 = \"{:08X}\"\n\n", demo_crc()) +
                  DEMO_PROFILE_ENTRIES);
    // C files go to dir/<stem>/<name>. That folder is what the game later receives after
    // --game-dir.
    for (const auto& [name, text] : c_files) put(dir.file(stem + "/" + name), text);
    return toml;
}

// A build-only setup by default: one profile, the demo ROM, and a cache under the test's own
// folder, so no run touches a shared cache.
port::PortOptions options_for(const test::TempDir& dir, const std::string& profile, bool launch = false) {
    port::PortOptions o;
    o.rom = OSTREL_DEMO_ROM;
    o.cache = dir.file("cache");
    o.games = {profile};
    o.launch = launch;
    return o;
}

// Recomputes the key the port gives a build, from the ROM's CRC and a fingerprint of the fast flag
// and the loaded profile. Call it after any change to the profile or to fast, or it names a
// different folder.
std::string key_of(const port::PortOptions& options) {
    auto profile = games::load_profile(options.games.front());
    return port::cache_key(demo_crc(), port::fingerprint(options.fast, *profile));
}

// port_helper under the name of a compiler in the folder.
std::string stand_in(const test::TempDir& dir, const std::string& name) {
    // Copies of port_helper go under dir/tools. The log the copy writes shows the name it was run
    // under, which becomes the first word of each call.
    const std::string p = dir.file("tools/" + name + EXE);
    fs::create_directories(fs::path(p).parent_path());
    // copy_file with default options fails when the target exists, so a second request for the
    // same name reuses the copy already made.
    if (!fs::exists(p)) fs::copy_file(OSTREL_PORT_HELPER, p);
    return p;
}

// One call per log line, split at tabs. Word 0 is the program, and the later words are its
// arguments in order.
std::vector<std::vector<std::string>> log_calls(const std::string& log) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : lines(read(log))) out.push_back(split(line, '\t'));
    return out;
}

// Matches whole words only: "-c" does not match "-lc".
bool has(const std::vector<std::string>& v, const std::string& word) {
    return std::find(v.begin(), v.end(), word) != v.end();
}

// The entries of the cache folder, sorted.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // Sorted, so the comparisons with expected lists do not depend on the order in which the
    // system lists the folder.
    std::sort(out.begin(), out.end());
    return out;
}

// An SDL2 development folder in the package's layout.
[[maybe_unused]] std::string sdl2_folder(const test::TempDir& dir, bool with_dll = true) {
    put(dir.file("sdl2/include/SDL.h"), "/* SDL */\n");
    put(dir.file("sdl2/lib/x64/SDL2.lib"), "lib");
    if (with_dll) put(dir.file("sdl2/lib/x64/SDL2.dll"), "the SDL2 library");
    return dir.file("sdl2");
}

// Runs port_helper, or another copy given as program, with extra environment variables. On success
// it gives the captured standard output and error as out and err; otherwise it gives an error
// whose text() tests print.
platform::IoResult<platform::Finished> helper(std::vector<std::string> args,
                                               std::vector<std::pair<std::string, std::string>> env = {},
                                               std::string program = OSTREL_PORT_HELPER) {
    return platform::run(platform::Command{std::move(program), std::move(args), std::nullopt, std::nullopt,
                                           std::move(env), false});
}

// ---- small operations ----

TEST(CompileText, LastLines) {
    // Expected results are built with the same loop bounds as the input. With 100 lines, the last
    // 30 run from 100 - 30 + 1 = 71 to 100, joined by "\n" with no final newline, in both LF and
    // CRLF forms.
    std::string hundred, hundred_crlf;
    for (int i = 1; i <= 100; ++i) hundred += fmt::format("line {}\n", i), hundred_crlf += fmt::format("l{}\r\n", i);
    std::string last30, last30_crlf;
    for (int i = 71; i <= 100; ++i) {
        last30 += fmt::format("{}line {}", i > 71 ? "\n" : "", i);
        last30_crlf += fmt::format("{}l{}", i > 71 ? "\n" : "", i);
    }
    // Cases: empty stays empty; one final newline is dropped; CRLF becomes LF; an inner blank line
    // is kept; a longer text is cut to its last 30 lines.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"one", "one"},
        {"a\nb\nc\n", "a\nb\nc"},
        {"a\r\nb\r\n", "a\nb"},
        {"a\n\nb", "a\n\nb"},
        {hundred, last30},
        {hundred_crlf, last30_crlf},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(port::last_lines(text), want) << text;
}

TEST(CompileText, ParseSetOutput) {
    // Cases for reading the lines of a `set` listing. A line splits at its first '=', so "A=b=c"
    // keeps "b=c". A trailing CR and trailing blanks or tabs are dropped, but a leading blank is
    // kept (" v"). Lines without '=', or with an empty name such as "=C:", are skipped. An empty
    // value stays.
    const std::pair<std::string, port::EnvList> cases[] = {
        {"", {}},
        {"PATH=C:\\a;C:\\b\r\nINCLUDE=x \r\n", {{"PATH", "C:\\a;C:\\b"}, {"INCLUDE", "x"}}},
        {"A=b=c\n", {{"A", "b=c"}}},
        {"=C:=C:\\dir\nno equals\nE=\n", {{"E", ""}}},
        {"Name With Blank= v\t\n", {{"Name With Blank", " v"}}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(port::parse_set_output(text), want) << text;
}

TEST(DemoProfile, IsTheDemosProfile) {
    // The profile shipped in the source tree. make_preferred gives its path the platform's
    // separators before loading.
    auto profile = games::load_profile(fs::path(OSTREL_SOURCE_DIR "/games/ostrel_demo.toml").make_preferred().string());
    ASSERT_TRUE(profile.ok()) << profile.error();
    EXPECT_EQ(profile->crc32, demo_crc());
    // The name the port uses as its example game must be this profile's name.
    EXPECT_EQ(profile->name, port::EXAMPLE_GAME);
}

// ---- the cc driver ----

#ifndef _WIN32
// The demo built for real with each compiler at hand, then started: the
// build is complete and clean, and a second run builds nothing.
TEST(CcDriver, RealCompilersBuildTheDemo) {
    // Dummy SDL video and audio drivers let the built game run its frames with no display or sound
    // device.
    ScopedEnv env;
    env.set("SDL_VIDEODRIVER", "dummy");
    env.set("SDL_AUDIODRIVER", "dummy");
    // The player is not written yet while play.c says so: its stand-in
    // builds all the same and ends with 2.
    const bool placeholder = read(OSTREL_SOURCE_DIR "/runtime/play.c").find("Not written yet") != std::string::npos;
    // Each compiler is found by name on PATH. A fresh folder per compiler keeps each build
    // separate.
    for (const std::string cc : {"gcc", "clang", "tcc"}) {
        SCOPED_TRACE(cc);
        test::TempDir dir;
        auto options = options_for(dir, demo_profile(dir, "demo"));
        RecordingReporter reporter;
        auto outcome = port::build_and_launch(options, port::Compiler{port::Compiler::Kind::Cc, cc}, port::Sdl2{},
                                              reporter);
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        EXPECT_TRUE(outcome->built_now);
        EXPECT_FALSE(outcome->exit_code);
        const std::string key = key_of(options);
        EXPECT_EQ(outcome->build_dir, path::join(options.cache, key));
        // After a good build, the cache holds exactly three entries: the build, the lock file
        // named by the lower-case CRC, and the marker. The temporary folder is gone.
        EXPECT_EQ(entries(options.cache), (std::vector<std::string>{key, fmt::format("{:08x}-lock", demo_crc()),
                                                                    std::string(port::CACHE_MARKER)}));
        EXPECT_TRUE(fs::exists(path::join(outcome->build_dir, ".complete")));
        EXPECT_TRUE(fs::exists(path::join(outcome->build_dir, port::GAME_PROGRAM)));
        // Object files are not kept in a finished build.
        EXPECT_FALSE(fs::exists(path::join(outcome->build_dir, "obj")));
        EXPECT_EQ(reporter.statuses,
                  (std::vector<std::string>{
                      "Building Demo for the first time: this takes a few minutes and happens only once.",
                      "Demo is ready: " + path::join(outcome->build_dir, port::GAME_PROGRAM)}));

        // The marker's time is read before the second run, and 20 ms pass, so any rewrite of
        // .complete would show as a changed time.
        const auto marked = fs::last_write_time(path::join(outcome->build_dir, ".complete"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        options.launch = true;
        options.game_args = {"--frames", "60", "--no-window"};
        // No compiler and no SDL2 are given: the build is already complete, and
        // MissingToolchainOnlyWhenABuildIsNeeded shows these matter only when a build is needed.
        auto again = port::build_and_launch(options, std::nullopt, std::nullopt, reporter);
        ASSERT_TRUE(again.ok()) << again.error().message;
        EXPECT_FALSE(again->built_now);
        EXPECT_EQ(fs::last_write_time(path::join(outcome->build_dir, ".complete")), marked);
        // The runtime's unfinished player exits with 2; a finished one exits 0 after 60 frames.
        EXPECT_EQ(again->exit_code, placeholder ? 2 : 0);
        // The same reporter served both runs, and only the second launched, so the start count is
        // 1.
        EXPECT_EQ(reporter.started, 1);
    }
}
#endif

// The reference to dir means the TempDir must outlive this value. log is where the copied compiler
// writes its calls, and cc is the path of that copy.
struct StandInBuild {
    test::TempDir& dir;
    std::string log;
    port::PortOptions options;
    std::string cc;
};

// Points the copy's log at the test folder and unsets every other STANDIN_ variable, so a setting
// left in the outside environment cannot make the copy fail, sleep or skip its output.
StandInBuild stand_in_build(test::TempDir& dir, ScopedEnv& env, const std::map<std::string, std::string>& c_files = {}) {
    // Braced in member order: dir, log path, options for a new demo profile, then the copy named
    // standin-cc.
    StandInBuild b{dir, dir.file("cc.log"), options_for(dir, demo_profile(dir, "demo", c_files)),
                   stand_in(dir, "standin-cc")};
    env.set("STANDIN_LOG", b.log);
    env.set("STANDIN_REAL", std::nullopt);
    env.set("STANDIN_FAIL", std::nullopt);
    env.set("STANDIN_NO_EXE", std::nullopt);
    env.set("STANDIN_SLEEP_MS", std::nullopt);
    return b;
}

// A fresh reporter for each build; its status lines are not looked at. The default port::Sdl2{}
// names no package folder.
Result<port::RunOutcome, port::PortError> build_with(const StandInBuild& b, const std::optional<port::Sdl2>& sdl2 = port::Sdl2{}) {
    RecordingReporter reporter;
    return port::build_and_launch(b.options, port::Compiler{port::Compiler::Kind::Cc, b.cc}, sdl2, reporter);
}

// The compile calls of a log: those with "-c".
std::vector<std::vector<std::string>> compiles(const std::string& log) {
    std::vector<std::vector<std::string>> out;
    for (auto& call : log_calls(log))
        if (has(call, "-c")) out.push_back(call);
    return out;
}

// Runs twice, once normal and once with fast. A profile with hooks.c makes a game/ folder compile
// too.
TEST(CcDriver, OptimisationAndSdl2Words) {
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        test::TempDir dir;
        ScopedEnv env;
        StandInBuild b = stand_in_build(dir, env, {{"hooks.c", "int helper_value(void) { return 1; }\n"}});
        b.options.fast = fast;
        // No sdl2-config on PATH: no compile words, -lSDL2 at link.
        env.set("PATH", dir.file("empty"));
        fs::create_directories(dir.file("empty"));
        auto outcome = build_with(b);
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        auto calls = compiles(b.log);
        ASSERT_FALSE(calls.empty());
        std::vector<std::string> sources;
        for (const auto& call : calls) {
            // With no sdl2-config words, each compile call has exactly ten words. Word 7 is the
            // source, and words 1 to 6 are the fixed flags checked below.
            ASSERT_GE(call.size(), 10u);
            // The bank files for size and the entry file quickly, unless
            // the whole build is fast.
            const std::string_view name = path::file_name(call[7]).value_or("");
            const char* level = fast                         ? "-O1"
                                : name.starts_with("rom_")   ? "-Os"
                                : name == "snes_entry.c"     ? "-O1"
                                                             : "-O2";
            EXPECT_EQ(std::vector<std::string>(call.begin() + 1, call.begin() + 7),
                      (std::vector<std::string>{"-std=c11", level, "-DSNES_RT_TICK", "-I.", "-Igame", "-c"}));
            EXPECT_EQ(call.size(), 10u);  // no words of sdl2-config
            sources.push_back(call[7]);
        }
        // The build is made in the temporary folder, then renamed.
        const std::string folder = dir.file(fmt::format("cache/{}.tmp{}", key_of(b.options), platform::process_id()));
        // Sorted so binary_search can look up the two sources.
        std::sort(sources.begin(), sources.end());
        // The game's C is compiled from game/ and the player from play/, both inside the temporary
        // folder.
        for (const char* sub : {"game", "play"}) {
            const std::string file = path::join(path::join(folder, sub), sub == std::string("game") ? "hooks.c" : "snes_play.c");
            EXPECT_TRUE(std::binary_search(sources.begin(), sources.end(), file)) << file;
        }
        // The link is the last call in the log: program, -o, the game program, one object per
        // compile, then -lSDL2 -lm. So its size is 3 + compiles + 2.
        auto link = log_calls(b.log).back();
        ASSERT_GE(link.size(), 3u);
        EXPECT_EQ(link[1], "-o");
        EXPECT_EQ(link[2], port::GAME_PROGRAM);
        EXPECT_EQ(std::vector<std::string>(link.end() - 2, link.end()), (std::vector<std::string>{"-lSDL2", "-lm"}));
        EXPECT_EQ(link.size(), 3 + calls.size() + 2);
    }
}

#ifndef _WIN32
TEST(CcDriver, Sdl2ConfigWordsComeInWhenItAnswers) {
    // Skipped where sdl2-config is not installed. Otherwise the real tool answers, and its include
    // folder appears on every compile.
    if (!fs::exists("/usr/bin/sdl2-config")) GTEST_SKIP() << "no sdl2-config";
    test::TempDir dir;
    ScopedEnv env;
    StandInBuild b = stand_in_build(dir, env);
    auto outcome = build_with(b);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    for (const auto& call : compiles(b.log)) EXPECT_TRUE(has(call, "-I/usr/include/SDL2")) << call.back();
    EXPECT_TRUE(has(log_calls(b.log).back(), "-lSDL2"));
}
#endif

TEST(CcDriver, EverySourceIsTriedAndTheFirstFailureShown) {
    test::TempDir dir;
    ScopedEnv env;
    StandInBuild b = stand_in_build(dir, env);
    // STANDIN_FAIL makes the copy fail on the named sources; each failure prints 100 numbered
    // lines that start with the file's name.
    env.set("STANDIN_FAIL", "snes_entry.c,snes_play.c");
    auto outcome = build_with(b);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, port::FailureKind::BuildFailed);
    std::string last30_of[2];
    const char* names[2] = {"snes_entry.c", "snes_play.c"};
    for (int f = 0; f < 2; ++f)
        for (int i = 71; i <= 100; ++i) last30_of[f] += fmt::format("{}{} line {}", i > 71 ? "\n" : "", names[f], i);
    const std::string& message = outcome.error().message;
    // Sources compile in parallel, so whichever failure the port meets first is shown; either
    // file's tail is accepted.
    EXPECT_TRUE(message == "error: the build failed:\n" + last30_of[0] ||
                message == "error: the build failed:\n" + last30_of[1])
        << message;
    // Every source was compiled, and nothing was linked.
    const std::string folder = dir.file(fmt::format("cache/{}.tmp{}", key_of(b.options), platform::process_id()));
    std::size_t generated = 0;
    auto calls = log_calls(b.log);
    for (const auto& call : calls) EXPECT_TRUE(has(call, "-c"));
    for (const auto& call : calls)
        if (call.size() > 3 && path::file_name(call[call.size() - 3])->starts_with("rom_")) ++generated;
    EXPECT_GE(generated, 1u);
    // The profile has no C files, so the calls are the banks plus snes_entry.c and snes_play.c.
    // Since there are no other calls, every source was tried after the first failure and no link
    // ran.
    EXPECT_EQ(calls.size(), generated + 2);  // the banks, the entry and the player
    // The failed build leaves neither its temporary folder nor a folder under its key.
    EXPECT_FALSE(fs::exists(folder));        // the failed build is gone
    EXPECT_FALSE(fs::exists(dir.file("cache/" + key_of(b.options))));
}

TEST(CcDriver, NoExecutableIsAFailure) {
    test::TempDir dir;
    ScopedEnv env;
    StandInBuild b = stand_in_build(dir, env);
    // With STANDIN_NO_EXE set, the link succeeds but leaves no program, which the port reports
    // with a fixed message.
    env.set("STANDIN_NO_EXE", "1");
    auto outcome = build_with(b);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message, "error: the build failed:\nthe compiler produced no executable");
}

// A worker that cannot be started is left out and the others take its
// share; with none started, the build fails with the system's error.
TEST(CcDriver, WorkersThatCannotStart) {
    test::TempDir dir;
    ScopedEnv env;
    env.set("STANDIN_LOG", dir.file("cc.log"));
    fs::create_directories(dir.file("obj"));
    const std::string cc = stand_in(dir, "standin-cc");
    // Six source names in the test folder, which the copied compiler only logs. Folder and command
    // complete a state that compile_parallel can use without a whole build.
    auto state_for = [&](port::CompileState& state) {
        for (int i = 0; i < 6; ++i) state.sources.push_back(dir.file(fmt::format("s{}.c", i)));
        state.folder = dir.path();
        state.command = cc;
    };
    int starts = 0;
    // Even-numbered attempts fail with error 11. Of four workers asked for, attempts 0 and 2 fail
    // and 1 and 3 start, so two workers share the six sources.
    const port::ThreadStarter every_other = [&](std::function<void()> body) -> platform::IoResult<platform::Thread> {
        if (starts++ % 2 == 0) return err(platform::IoError{11, "Resource temporarily unavailable"});
        return platform::Thread::start(std::move(body));
    };
    port::CompileState some;
    state_for(some);
    ASSERT_TRUE(port::compile_parallel(some, 4, every_other).ok());
    // All six sources are compiled even though only half the workers started.
    EXPECT_EQ(compiles(dir.file("cc.log")).size(), 6u);
    EXPECT_TRUE(some.failures.empty());

    // Every start fails, so no worker runs.
    const port::ThreadStarter none = [](std::function<void()>) -> platform::IoResult<platform::Thread> {
        return err(platform::IoError{11, "Resource temporarily unavailable"});
    };
    port::CompileState nothing;
    state_for(nothing);
    auto failed = port::compile_parallel(nothing, 4, none);
    ASSERT_FALSE(failed.ok());
    // The system's error is shown as its message followed by "(os error <code>)".
    EXPECT_EQ(failed.error(), "Resource temporarily unavailable (os error 11)");
}

// A profile C file that carries bytes of the ROM: the build is thrown away.
TEST(BuildAndLaunch, RomBytesDiscardTheBuild) {
    auto rom = Rom::load(OSTREL_DEMO_ROM);
    ASSERT_TRUE(rom.ok());
    // The first 40 bytes of the ROM that the scanner knows as the ROM's.
    const port::RomIndex index(rom->bytes());
    std::optional<std::size_t> at;
    // Tries 40-byte windows at 8-byte steps and stops at the first the index knows, so the planted
    // array is certain to be found.
    for (std::size_t o = 0; o + 40 <= rom->bytes().size() && !at; o += 8)
        if (index.find(rom->bytes().subspan(o, 40))) at = o;
    ASSERT_TRUE(at.has_value());
    std::string array = "const unsigned char planted[] = {";
    // The 40 bytes go into planted.c as a C array, so they reach the built game's sources.
    for (std::size_t i = 0; i < 40; ++i) array += fmt::format("0x{:02x},", rom->bytes()[*at + i]);
    array += "};\n";

    test::TempDir dir;
    ScopedEnv env;
    StandInBuild b = stand_in_build(dir, env, {{"planted.c", array}});
    auto outcome = build_with(b);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, port::FailureKind::BuildFailed);
    const std::string& message = outcome.error().message;
    EXPECT_TRUE(message.starts_with("error: the build failed:\ninternal error: bytes of the ROM found in ")) << message;
    EXPECT_TRUE(message.ends_with("); build discarded")) << message;
    EXPECT_NE(message.find("planted.c (offset 0x"), std::string::npos) << message;
    // Only the lock and the marker are left: neither the temporary folder nor a finished build
    // remains.
    EXPECT_EQ(entries(b.options.cache), (std::vector<std::string>{fmt::format("{:08x}-lock", demo_crc()),
                                                                  std::string(port::CACHE_MARKER)}));
}

// ---- build and launch ----

TEST(BuildAndLaunch, UnknownRomMessages) {
    test::TempDir dir;
    port::PortOptions options;
    options.rom = OSTREL_DEMO_ROM;
    options.cache = dir.file("cache");
    RecordingReporter reporter;
    // No profile is given, so no profile can match the ROM, whatever its CRC.
    auto none = port::build_and_launch(options, std::nullopt, std::nullopt, reporter);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().kind, port::FailureKind::UnknownRom);
    // The Part's paragraph, then the folders searched and where to read on
    // writing a profile.
    const std::string head =
        fmt::format("error: unknown ROM: CRC32 {:08X}\n", demo_crc()) +
        "No game profiles found. vannic looks for them in `games/` next to the program, in `games/` of the "
        "current\n"
        "folder and in the files given with --game <profile.toml>. A profile comes with the repository of "
        "the game\n" +
        fmt::format("(for OSTREL DEMO: ostrel); put its games/ folder next to {}.\n", port::PORT_PROGRAM) +
        "Supported games:\n  none: no profile in " + *platform::absolute("games");
    const std::string tail = fmt::format("\nA profile for this ROM (crc32 = \"{:08X}\") can also be written: see "
                                         "\"Recompiling a game of your own\" in the README.\n",
                                         demo_crc());
    EXPECT_TRUE(none.error().message.starts_with(head)) << none.error().message;
    EXPECT_TRUE(none.error().message.ends_with(tail)) << none.error().message;

    // Two profiles whose CRCs differ from the demo's, so the ROM stays unknown and both are
    // listed.
    put(dir.file("other.toml"), "[game]\nid = \"o\"\nname = \"Other Game\"\ncrc32 = \"0012ABCD\"\n");
    // A name of a megabyte is shown in part.
    put(dir.file("long.toml"),
        "[game]\nid = \"l\"\nname = \"" + std::string(1 << 20, 'n') + "\"\ncrc32 = \"0012ABCE\"\n");
    options.games = {dir.file("other.toml"), dir.file("long.toml")};
    auto other = port::build_and_launch(options, std::nullopt, std::nullopt, reporter);
    ASSERT_FALSE(other.ok());
    // The list, and the same word on writing a profile.
    EXPECT_EQ(other.error().message, fmt::format("error: unknown ROM: CRC32 {:08X}\nSupported games:\n  Other Game "
                                                 "(CRC32 0012ABCD)\n  {}... (CRC32 0012ABCE)",
                                                 demo_crc(), std::string(80, 'n')) +
                                         tail);

    // A ROM that cannot be read fails with kind Other and the system's text. Neither a start nor a
    // cache folder results.
    options.rom = dir.file("missing.sfc");
    auto missing = port::build_and_launch(options, std::nullopt, std::nullopt, reporter);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, port::FailureKind::Other);
    EXPECT_EQ(missing.error().message, "cannot read " + options.rom + ": " + test::NOT_FOUND_TEXT);
    EXPECT_EQ(reporter.started, 0);
    EXPECT_FALSE(fs::exists(options.cache));
}

TEST(BuildAndLaunch, MissingToolchainOnlyWhenABuildIsNeeded) {
    test::TempDir dir;
    auto options = options_for(dir, demo_profile(dir, "demo"));
    RecordingReporter reporter;
    // With nothing built yet, the missing compiler is reported first, then the missing SDL2 files.
    // Neither failure makes the cache folder.
    auto no_cc = port::build_and_launch(options, std::nullopt, port::Sdl2{}, reporter);
    ASSERT_FALSE(no_cc.ok());
    EXPECT_EQ(no_cc.error().kind, port::FailureKind::MissingToolchain);
    EXPECT_TRUE(no_cc.error().message.starts_with("error: no C compiler found."));
    auto no_sdl = port::build_and_launch(options, port::Compiler{port::Compiler::Kind::Cc, "gcc"}, std::nullopt,
                                         reporter);
    ASSERT_FALSE(no_sdl.ok());
    EXPECT_EQ(no_sdl.error().kind, port::FailureKind::MissingToolchain);
    EXPECT_TRUE(no_sdl.error().message.starts_with("error: SDL2 development files not found:"));
    EXPECT_FALSE(fs::exists(options.cache));
}

// A complete folder the test makes, with process_child as the game.
struct PreparedGame {
    // options has launch set. build_dir is the folder under the profile's key, and record is where
    // process_child writes what it received.
    port::PortOptions options;
    std::string build_dir, record;
};

// Makes a build that counts as finished with no compiling: process_child is copied in as the game
// program and mark_complete records it. A run with these options launches it straight away.
PreparedGame prepared_game(test::TempDir& dir) {
    PreparedGame g;
    g.options = options_for(dir, demo_profile(dir, "demo", {{"hooks.c", "int x;\n"}}), true);
    g.build_dir = path::join(g.options.cache, key_of(g.options));
    fs::create_directories(g.build_dir);
    fs::copy_file(OSTREL_PROCESS_CHILD, path::join(g.build_dir, port::GAME_PROGRAM));
    // Asserting inside a helper could only leave this function, so EXPECT is used and the test
    // goes on.
    EXPECT_TRUE(port::mark_complete(g.build_dir).ok());
    g.record = dir.file("record.txt");
    return g;
}

// Each line is a name, a blank, then the value as hex byte pairs, or "-" for an empty value.
// Values of one name are kept in order. Example: "arg 6869" adds "hi" to record["arg"].
std::map<std::string, std::vector<std::string>> record_of(const std::string& file) {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& line : lines(read(file))) {
        std::size_t blank = line.find(' ');
        std::string hex = line.substr(blank + 1), value;
        if (hex != "-")
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                value += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        out[line.substr(0, blank)].push_back(value);
    }
    return out;
}

TEST(BuildAndLaunch, TheGameGetsItsArgumentsAndFolder) {
    test::TempDir dir;
    ScopedEnv env;
    PreparedGame g = prepared_game(dir);
    env.set("CHILD_RECORD", g.record);
    // An argument with a blank and an empty one must reach the game intact and in place.
    g.options.game_args = {"--frames", "5", "two words", ""};
    RecordingReporter reporter;
    auto outcome = port::build_and_launch(g.options, std::nullopt, std::nullopt, reporter);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_FALSE(outcome->built_now);
    EXPECT_EQ(outcome->exit_code, 0);
    EXPECT_EQ(reporter.started, 1);
    auto record = record_of(g.record);
    const std::string saves = port::saves_candidates().front();
    // The game receives the ROM, --game-dir with the profile's C folder made absolute, --saves-dir
    // with the first candidate, then the user's arguments.
    EXPECT_EQ(record["arg"], (std::vector<std::string>{OSTREL_DEMO_ROM, "--game-dir", *platform::absolute(dir.file("demo")), "--saves-dir",
                                                       saves, "--frames", "5", "two words", ""}));
    ASSERT_EQ(record["cwd"].size(), 1u);
    // Both sides are canonicalised, so two spellings of one folder compare equal.
    EXPECT_EQ(*platform::canonicalize(record["cwd"][0]), *platform::canonicalize(g.build_dir));
}

TEST(BuildAndLaunch, TheGamesExitCodeComesBack) {
    // A game that the system ended is never left without a word: the port
    // says how, and how to have it built again. An interrupt is the user's
    // own request, and its code says enough.
    struct Case {
        const char* what;
        const char* name;
        const char* value;
        int code;
        std::optional<std::string> how;  // the crash's words
        bool crash = true;               // else ended from outside
    };
    // On POSIX a signal shows as 128 plus its number: 9 gives 137, 11 gives 139, 15 gives 143. On
    // Windows the exception code is held as a negative 32-bit value.
    const Case cases[] = {
        {"zero", "CHILD_EXIT", "0", 0, std::nullopt},
        {"three", "CHILD_EXIT", "3", 3, std::nullopt},
        {"255", "CHILD_EXIT", "255", 255, std::nullopt},
#ifdef _WIN32
        {"a crash", "CHILD_CRASH", "1", static_cast<std::int32_t>(0xC0000005u),
         "exception 0xC0000005, an access violation"},
#else
        {"killed", "CHILD_SIGNAL", "9", 137, "SIGKILL", false},
        {"a crash", "CHILD_SIGNAL", "11", 139, "SIGSEGV"},
        {"ended as asked", "CHILD_SIGNAL", "15", 143, std::nullopt},
#endif
    };
    test::TempDir dir;
    PreparedGame g = prepared_game(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env;
        env.set(c.name, c.value);
        env.set("CHILD_RECORD", g.record);
        RecordingReporter reporter;
        auto outcome = port::build_and_launch(g.options, std::nullopt, std::nullopt, reporter);
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        EXPECT_EQ(outcome->exit_code, c.code);
        std::optional<std::string> told;
        // A signal from outside gets the "ended from outside" words; a crash gets words naming the
        // clean command with this ROM and cache; SIGTERM and plain exits get none.
        if (c.how && !c.crash)
            told = fmt::format("error: the game was ended from outside by {} (sent by a user, or by the system when "
                               "memory runs short).",
                               *c.how);
        else if (c.how)
            told = fmt::format("error: the game crashed ({}). Its build may be damaged: `vannic clean \"{}\" --cache "
                               "\"{}\"` deletes it, and the next run builds it again.",
                               *c.how, g.options.rom, g.options.cache);
        EXPECT_EQ(outcome->stop, told);
    }
    // --no-launch starts nothing.
    fs::remove(g.record);
    // With launch off, the finished build is found but nothing starts: no exit code, no start, no
    // record file.
    g.options.launch = false;
    RecordingReporter reporter;
    auto outcome = port::build_and_launch(g.options, std::nullopt, std::nullopt, reporter);
    ASSERT_TRUE(outcome.ok());
    EXPECT_FALSE(outcome->exit_code);
    EXPECT_EQ(reporter.started, 0);
    EXPECT_FALSE(fs::exists(g.record));
}

// A game that stops at a jump its profile does not describe: its output
// still reaches ours, and the stop line is read and explained.
TEST(BuildAndLaunch, TheGamesStopLineIsExplained) {
    const std::string explained =
        "error: the game stopped at 00:8015 (UNRESOLVED site=008015 target=00801C): an indirect jump that its "
        "profile does not describe.\n"
        "The jump at 00:8015 went to 00:801C, a target the profile does not list: the profile needs a [[table]] for "
        "the jump\n"
        "at 00:8015 (00:801C is one of its targets), or a hook there where no table fits; see \"When a run stops\" "
        "in the README.";
    struct Case {
        const char* what;
        const char* output;
        std::optional<std::string> stop;
    };
    // A stop is explained only for an UNRESOLVED line at a line's start, with six hex digits in
    // each field and nothing after but a CR. When there are several, the last one is used.
    const Case cases[] = {
        {"the runtime's stop", "frames: 3\nUNRESOLVED site=008015 target=00801C\n== report ==\n", explained},
        {"CR LF, at the start", "UNRESOLVED site=008015 target=00801C\r\n", explained},
        {"the last of two", "UNRESOLVED site=7E0000 target=000000\nUNRESOLVED site=008015 target=00801C\n", explained},
        {"not at a line's start", "say UNRESOLVED site=008015 target=00801C\n", std::nullopt},
        {"malformed", "UNRESOLVED site=0080 target=00801C\n", std::nullopt},
        {"more on the line", "UNRESOLVED site=008015 target=00801C and more\n", std::nullopt},
        {"none", "== report ==\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(port::explain_stop(c.output), c.stop) << c.what;

    test::TempDir dir;
    PreparedGame g = prepared_game(dir);
    // The child prints the stop line each time, but only exit code 5 gets the explanation.
    for (const int code : {5, 0}) {
        ScopedEnv env;
        env.set("CHILD_RECORD", g.record);
        env.set("CHILD_OUT_TEXT", "UNRESOLVED site=008015 target=00801C\n");
        env.set("CHILD_EXIT", std::to_string(code));
        RecordingReporter reporter;
        auto outcome = port::build_and_launch(g.options, std::nullopt, std::nullopt, reporter);
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        EXPECT_EQ(outcome->exit_code, code);
        // Only a stop with the code of an unresolved jump is explained.
        EXPECT_EQ(outcome->stop, code == 5 ? std::optional<std::string>(explained) : std::nullopt);
    }
}

// With no "saves" folder possible beside the program (a file of that name),
// the game keeps its saves in the user's data folder.
TEST(BuildAndLaunch, SavesFallBackToTheUsersFolder) {
    test::TempDir dir;
    PreparedGame g = prepared_game(dir);
    // A copy of port_helper in its own folder, so "beside the program" means dir/program.
    const std::string program = dir.file("program/port_helper" + EXE);
    fs::create_directories(dir.file("program"));
    fs::copy_file(OSTREL_PORT_HELPER, program);
    // A file named saves blocks a saves folder beside the program.
    put(dir.file("program/saves"), "a file");
#ifdef _WIN32
    // The data folder is set per platform: APPDATA on Windows, XDG_DATA_HOME elsewhere. Both lead
    // to data/vannic/saves.
    const std::pair<std::string, std::string> data{"APPDATA", dir.file("data")};
    const std::string saves = dir.file("data/vannic/saves");
#else
    const std::pair<std::string, std::string> data{"XDG_DATA_HOME", dir.file("data")};
    const std::string saves = dir.file("data/vannic/saves");
#endif
    auto done = helper({"launch", g.options.cache, g.options.rom, "--game", g.options.games.front()},
                       {data, {"CHILD_RECORD", g.record}}, program);
    ASSERT_TRUE(done.ok()) << done.error().text();
    // The launch command prints whether it built and the game's exit code.
    EXPECT_EQ(done->out, "built_now=0 exit=0\n") << done->err;
    auto args = record_of(g.record)["arg"];
    // Five arguments: the ROM, --game-dir and its folder, --saves-dir and its folder. No game
    // arguments were given.
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[3], "--saves-dir");
    EXPECT_EQ(args[4], saves);
    // The fallback folder is made before the game starts.
    EXPECT_TRUE(fs::is_directory(saves));
}

// A saves folder that takes no file but holds the ROM's saves (on Windows a
// program folder made read-only since) is given before a later one that
// takes files, which would hide them; another ROM's saves or none do not
// keep it.
TEST(BuildAndLaunch, AnEarlierSavesFolderWithTheRomsSavesIsGiven) {
    struct Case {
        const char* what;
        const char* file;  // in the first folder, which takes no file
        int given;         // which folder the game gets
    };
    // A file counts as this ROM's save when it starts with the ROM's stem ("game") and is a
    // battery save (.srm) or a slot state (.s3.sst). other.srm belongs to another ROM.
    const Case cases[] = {
        {"its battery save", "game.srm", 0},
        {"a state of slot 3", "game.s3.sst", 0},
        {"another ROM's battery save", "other.srm", 1},
        {"no save", nullptr, 1},
    };
    test::TempDir dir;
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string first = dir.file(fmt::format("row{}/program/saves", row));
        const std::string second = dir.file(fmt::format("row{}/appdata/vannic/saves", row++));
        // A folder at the probe's name means no file can be made there, which makes the first
        // folder one that takes no file.
        fs::create_directories(path::join(first, ".write-test"));
        if (c.file) put(path::join(first, c.file), "saved");
        // Given the ROM's path, the first folder is chosen only when it holds that ROM's saves.
        EXPECT_EQ(port::saves_folder({first, second}, dir.file("roms/game.sfc")), c.given == 0 ? first : second);
        // Choosing a folder leaves the save files as they were.
        if (c.file) {
            EXPECT_EQ(read(path::join(first, c.file)), "saved");
        }
    }
}

#ifndef _WIN32
// On Linux the saves go to the user's data folder only, never beside the
// program (which may be a build tree or a shared folder).
TEST(BuildAndLaunch, LinuxSavesFolder) {
    test::TempDir dir;
    ScopedEnv env;
    env.set("HOME", dir.file("home"));
    env.set("XDG_DATA_HOME", dir.file("data"));
    // An absolute XDG_DATA_HOME is used as it stands.
    EXPECT_EQ(port::saves_candidates(), std::vector<std::string>{dir.file("data/vannic/saves")});
    // An empty or relative XDG_DATA_HOME is passed over for HOME/.local/share.
    for (const char* unusable : {"", "relative"}) {
        env.set("XDG_DATA_HOME", std::string(unusable));
        EXPECT_EQ(port::saves_candidates(), std::vector<std::string>{dir.file("home/.local/share/vannic/saves")})
            << unusable;
    }
}

// A saves folder that takes no file still goes to the game, which reads
// the saves in it and says where new ones go: a folder that is there
// (here one where the probe's file would go: no file can be made there,
// not even by root), a link to a drive that is not mounted, and a folder
// that cannot be made at all. Nothing is made through the link.
TEST(BuildAndLaunch, ASavesFolderThatTakesNoFileIsStillGiven) {
    struct Case {
        const char* what;
        std::function<void(const std::string& data)> plant;
    };
    test::TempDir dir;
    const Case cases[] = {
        {"a folder that takes no file",
         [](const std::string& data) { fs::create_directories(data + "/vannic/saves/.write-test"); }},
        {"a link to a drive that is not mounted",
         [&](const std::string& data) {
             // saves is a link to a folder that does not exist.
             fs::create_directories(data + "/vannic");
             fs::create_directory_symlink(dir.file("not-mounted/saves"), data + "/vannic/saves");
         }},
        {"a folder that cannot be made", [](const std::string& data) { put(data, "a file"); }},
    };
    ScopedEnv env;
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = dir.file(fmt::format("data{}", row++));
        c.plant(data);
        env.set("XDG_DATA_HOME", data);
        port::PortOptions options;
        options.rom = "game.sfc";
        options.game_args = {"--frames", "5"};
        // The first candidate is given even when it takes no file. GameProfile{} is a default
        // profile, and no --game-dir appears in the expected arguments.
        EXPECT_EQ(port::game_arguments(options, GameProfile{}),
                  (std::vector<std::string>{"game.sfc", "--saves-dir", data + "/vannic/saves", "--frames", "5"}));
    }
    // The link's target was not made by the probe.
    EXPECT_FALSE(fs::exists(dir.file("not-mounted")));
}
#endif

// After a build, the ROM's other builds are gone: leftovers of interrupted
// runs and older fingerprints. Files, names that are not wholly a build's
// or a build's temporary folder (a user's backup named by the CRC, a link
// planted there), and whatever a link points to stay.
TEST(BuildAndLaunch, ABuildPrunesTheRomsOtherBuilds) {
    test::TempDir dir;
    ScopedEnv env;
    StandInBuild b = stand_in_build(dir, env);
    // Builds of this ROM are named by its CRC in lower case, a dash, then the rest of the key.
    const std::string prefix = fmt::format("{:08x}-", demo_crc());
    const std::string key = key_of(b.options);
    const std::string cache = b.options.cache;
    // An older fingerprint's build, and below it a temporary folder left by another process: both
    // are removed.
    put(path::join(cache, prefix + "0badf00d/game.exe"), "old");
    put(path::join(cache, key + ".tmp99999/x"), "left");
    put(path::join(cache, prefix + "file"), "a file named like a build");
    put(path::join(cache, fmt::format("{:08X}-00000000/x", demo_crc())), "upper case");
    put(path::join(cache, "12345678-00000000/x"), "another ROM");
    put(path::join(cache, prefix + "backup/notes.txt"), "the user's");
    put(path::join(cache, prefix + "todo.txt"), "the user's");
    put(path::join(cache, prefix + "0badf00d-old/x"), "the user's");
    put(dir.file("outside/keep"), "kept");
    std::error_code ec;
    // Making a link may be refused, on Windows without the right, for example. ec keeps that from
    // throwing, and the link is expected only when it was made.
    fs::create_directory_symlink(dir.file("outside"), path::join(cache, prefix + "link"), ec);
    const bool links = !ec;
    auto outcome = build_with(b);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    // The kept names plus the new build and the lock. The old build and the leftover temporary
    // folder are the only ones gone.
    std::vector<std::string> want = {fmt::format("{:08X}-00000000", demo_crc()), "12345678-00000000", key,
                                     prefix + "file", prefix + "lock", prefix + "backup", prefix + "todo.txt",
                                     prefix + "0badf00d-old"};
    if (links) want.push_back(prefix + "link");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries(cache), want);
    // The folder behind the link and the user's files keep their content.
    EXPECT_EQ(read(dir.file("outside/keep")), "kept");
    EXPECT_EQ(read(path::join(cache, prefix + "backup/notes.txt")), "the user's");
    EXPECT_EQ(read(path::join(cache, prefix + "todo.txt")), "the user's");
}

// The first line of a build says why it is made: for the first time, or
// again because the program or the profile changed, or with --fast
// switched; the last line of a run without launch names the game, built or
// not.
TEST(BuildAndLaunch, EachBuildSaysWhyAndTheGameIsNamed) {
    test::TempDir dir;
    ScopedEnv env;
    StandInBuild b = stand_in_build(dir, env);
    struct Case {
        const char* what;
        bool fast, change_profile;
        std::optional<std::string> first_line;  // none: nothing built
    };
    // The cases run in order over one cache. The second finds the first build. --fast makes a new
    // key and prunes the full build, so the fourth builds "again without --fast". The fifth
    // appends a comment to the profile, which changes its fingerprint and so the key.
    const Case cases[] = {
        {"the first build", false, false,
         "Building Demo for the first time: this takes a few minutes and happens only once."},
        {"built already", false, false, std::nullopt},
        {"--fast", true, false, "Building Demo again with --fast: this takes a few minutes."},
        {"full again", false, false, "Building Demo again without --fast: this takes a few minutes."},
        {"the profile changed", false, true,
         "Building Demo again because the program or its profile changed: this takes a few minutes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.options.fast = c.fast;
        if (c.change_profile)
            std::ofstream(b.options.games.front(), std::ios::app | std::ios::binary) << "# changed\n";
        RecordingReporter reporter;
        auto outcome =
            port::build_and_launch(b.options, port::Compiler{port::Compiler::Kind::Cc, b.cc}, port::Sdl2{}, reporter);
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        EXPECT_EQ(outcome->built_now, c.first_line.has_value());
        std::vector<std::string> want;
        if (c.first_line) want.push_back(*c.first_line);
        // The ready line names the game under the key computed after this case's change.
        want.push_back(fmt::format("Demo is ready: {}",
                                   path::join(path::join(b.options.cache, key_of(b.options)), port::GAME_PROGRAM)));
        EXPECT_EQ(reporter.statuses, want);
    }
}

// Links and leftovers planted in the cache and the saves folder: a build
// marked complete whose game is missing, empty, zeroed, no program, cut
// short or changed (a disk that lost it), or whose marker holds no record
// of its game, is built again, saying why; the saves folder's probe and the
// build's lock never write through a link at their names; anything but a
// plain file at the lock's name stops the build, named as the user's to
// remove, and stays as it is.
TEST(BuildAndLaunch, PlantedEntriesInTheCache) {
    test::TempDir dir;
    ScopedEnv env;
    StandInBuild b = stand_in_build(dir, env);
    const std::string prefix = fmt::format("{:08x}-", demo_crc());
    const std::string key = key_of(b.options);
    const std::string cache = b.options.cache;
    const std::string game = path::join(path::join(cache, key), port::GAME_PROGRAM);

    // Each damage is done to a build just made, whose .complete holds its
    // record; the build made again says why ("{}": the size built).
    struct Damage {
        const char* what;
        std::function<void()> plant;
        std::string why;
    };
    // The start of every damage reason; each case adds what was found.
    const std::string damaged = "because the built game was damaged (" + std::string(port::GAME_PROGRAM);
    const std::string unchecked = "because its earlier build cannot be checked (it holds no record of its game)";
    const Damage damages[] = {
        {"no game", [&] { fs::remove(game); }, damaged + " is missing)"},
        {"an empty game", [&] { put(game, ""); }, damaged + " is not a program any more)"},
        {"a zeroed game", [&] { put(game, std::string(4096, '\0')); }, damaged + " is not a program any more)"},
        {"a game of text", [&] { put(game, "not a program\n"); }, damaged + " is not a program any more)"},
        {"a folder where the game goes", [&] { fs::remove(game), fs::create_directories(game + "/x"); },
         damaged + " is not a program any more)"},
        {"a game cut short, its head intact", [&] { fs::resize_file(game, 8); },
         damaged + " is 8 bytes, {} when it was built)"},
        {"a game changed in place", [&] {
             std::fstream f(game, std::ios::in | std::ios::out | std::ios::binary);
             // Overwrites the byte two before the end, keeping the size, so only the content
             // differs.
             f.seekp(-2, std::ios::end);
             f.put('!');
         }, damaged + " is not the file that was built)"},
        {"the empty .complete of an earlier version", [&] { put(path::join(cache, key + "/.complete"), ""); },
         unchecked},
        {"a .complete that is no record", [&] { put(path::join(cache, key + "/.complete"), "size=23\n"); },
         unchecked},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // The key's folder is removed, so each damage is done to a build made just now whose
        // .complete holds a record.
        fs::remove_all(path::join(cache, key));
        ASSERT_TRUE(build_with(b).ok());
        ASSERT_TRUE(port::is_built(cache, key));
        const std::uintmax_t built_size = fs::file_size(game);
        d.plant();
        EXPECT_FALSE(port::is_built(cache, key));
        RecordingReporter reporter;
        auto outcome =
            port::build_and_launch(b.options, port::Compiler{port::Compiler::Kind::Cc, b.cc}, port::Sdl2{}, reporter);
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        EXPECT_TRUE(outcome->built_now);
        EXPECT_TRUE(port::is_built(cache, key));
        ASSERT_FALSE(reporter.statuses.empty());
        EXPECT_EQ(reporter.statuses.front(),
                  fmt::format("Building Demo again {}: this takes a few minutes.",
                              fmt::format(fmt::runtime(d.why), built_size)));
    }

    const std::string victim = dir.file("victim.txt");
    put(victim, "the user's");
    std::error_code ec;
    // Fails while saves/ does not exist yet; the folder is then made and the link tried again.
    fs::create_symlink(victim, dir.file("saves/.write-test"), ec);
    if (ec) {
        fs::create_directories(dir.file("saves"));
        fs::create_symlink(victim, dir.file("saves/.write-test"), ec);
    }
    const bool links = !ec;
    if (links) {
        // A link at the probe's name is not written through: the folder still counts as writable,
        // the user's file is unchanged and the link is gone.
        EXPECT_TRUE(port::is_writable(dir.file("saves")));
        EXPECT_EQ(read(victim), "the user's");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("saves/.write-test")))) << "the probe is gone";
    }

    struct Lock {
        const char* what;
        bool link;
        std::function<void(const std::string&)> plant;
        const char* kind;
    };
    // A folder at the lock's name, a link that leads nowhere, and a link to a user's file. Each
    // one stops the build.
    const Lock locks[] = {
        {"a folder", false, [](const std::string& at) { put(at + "/notes.txt", "the user's"); }, "a folder"},
        {"a link that leads nowhere", true,
         [&](const std::string& at) { fs::create_symlink(dir.file("made-through-the-link"), at); }, "a link"},
        {"a link to a file of the user's", true, [&](const std::string& at) { fs::create_symlink(victim, at); },
         "a link"},
    };
    int row = 0;
    for (const Lock& l : locks) {
        // Link cases are skipped where links cannot be made.
        if (l.link && !links) continue;
        SCOPED_TRACE(l.what);
        // A new cache per case, so each lock is planted before any build.
        b.options.cache = dir.file(fmt::format("cache-lock{}", row++));
        const std::string lock = path::join(b.options.cache, prefix + "lock");
        fs::create_directories(b.options.cache);
        l.plant(lock);
        auto refused = build_with(b);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().kind, port::FailureKind::BuildFailed);
        EXPECT_EQ(refused.error().message,
                  fmt::format("error: the build failed:\n{} is not a lock file that vannic made (it is {}): remove it "
                              "by hand, then run this again",
                              lock, l.kind));
        // Only the planted lock is in the cache: nothing else was made there.
        EXPECT_EQ(entries(b.options.cache), std::vector<std::string>{prefix + "lock"});
        if (!l.link) {
            EXPECT_EQ(read(lock + "/notes.txt"), "the user's");
        }
    }
    // The dangling link was not followed to create its target, and the user's file kept its
    // content.
    EXPECT_FALSE(fs::exists(dir.file("made-through-the-link")));
    EXPECT_EQ(read(victim), "the user's");
}

// Two runs of one ROM at once: one builds, the other waits for it and
// takes its build; a fast and a full build at once both come through.
TEST(BuildAndLaunch, ConcurrentRunsOfOneRom) {
    test::TempDir dir;
    ScopedEnv env;
    StandInBuild b = stand_in_build(dir, env);
    // Each compile sleeps 300 ms, so the two runs overlap.
    env.set("STANDIN_SLEEP_MS", "300");
    // The second run takes `extra` options; each run's standard output.
    static constexpr std::string_view WAITING = "waiting for another build of the same game to finish";
    std::string errs[2];
    auto run_both = [&](const std::string& cache, const std::vector<std::string>& extra) {
        std::string outs[2];
        std::thread threads[2];
        for (int i = 0; i < 2; ++i)
            threads[i] = std::thread([&, i] {
                std::vector<std::string> args = {"launch", cache, b.options.rom, "--game", b.options.games.front(),
                                                 "--no-launch", "--cc", b.cc, "--sdl2-system"};
                // Only the second run takes the extra options.
                if (i == 1) args.insert(args.end(), extra.begin(), extra.end());
                auto done = helper(args);
                // If the program cannot run, out gets the error's text, so the comparison below
                // shows it.
                outs[i] = done ? done->out : done.error().text();
                errs[i] = done ? done->err : "";
            });
        for (auto& t : threads) t.join();
        return std::vector<std::string>{outs[0], outs[1]};
    };
    auto same = run_both(b.options.cache, {});
    // Which run builds is not fixed, so outputs are sorted before comparing.
    std::sort(same.begin(), same.end());
    EXPECT_EQ(same, (std::vector<std::string>{"built_now=0 exit=none\n", "built_now=1 exit=none\n"}));
    // The run that waited said so once.
    std::size_t waits = 0;
    for (const std::string& err : errs) {
        // Counts every occurrence in both runs' error output, so a wait reported twice is caught.
        for (std::size_t at = err.find(WAITING); at != std::string::npos; at = err.find(WAITING, at + 1)) ++waits;
    }
    EXPECT_EQ(waits, 1u) << errs[0] << errs[1];
    std::size_t links = 0;
    // Calls without "-c" are links; one link means one build for both runs.
    for (const auto& call : log_calls(b.log)) links += !has(call, "-c");
    EXPECT_EQ(links, 1u);

    // With --fast the second run has another key, so neither waits for the other and both build.
    auto both = run_both(dir.file("cache2"), {"--fast"});
    EXPECT_EQ(both, (std::vector<std::string>{"built_now=1 exit=none\n", "built_now=1 exit=none\n"}));
}

// ---- the Windows drivers ----

#ifdef _WIN32
TEST(MsvcDriver, BuildBatAsWritten) {
    // The '%' in the cache path is doubled for the command interpreter, and paths with blanks are
    // quoted. The first cl compiles the banks and entry at /O1 into obj; the second compiles the
    // player and game C at /O2 and links the objects.
    const std::string want =
        "@echo off\r\n"
        "cd /d \"C:\\cache\\100%%\\x\"\r\n"
        "if not exist obj mkdir obj\r\n"
        "cl /nologo /MP /O1 /TC /std:c11 /D_CRT_SECURE_NO_WARNINGS /DSNES_RT_TICK /I. /I\"C:\\SDL2 2\\include\" "
        "/c rom_*.c snes_entry.c /Fo:obj\\ >build.log 2>&1\r\n"
        "if errorlevel 1 (type build.log & exit /b 1)\r\n"
        "cl /nologo /MP /O2 /TC /std:c11 /D_CRT_SECURE_NO_WARNINGS /DSNES_RT_TICK /I. /I\"C:\\SDL2 2\\include\" "
        "play\\snes_play.c game\\*.c /I game obj\\rom_00.obj obj\\rom_01.obj obj\\snes_entry.obj /Fe:game.exe "
        "/Fo:obj\\ /link /LIBPATH:\"C:\\SDL2 2\\lib\\x64\" SDL2.lib >>build.log 2>&1\r\n"
        "if errorlevel 1 (type build.log & exit /b 1)\r\n";
    // The arguments are folder, SDL2 folder, fast, whether the game has C files, and the generated
    // sources.
    EXPECT_EQ(port::build_bat("C:\\cache\\100%\\x", "C:\\SDL2 2", false, true,
                              {"rom_00.c", "rom_01.c", "snes_entry.c"}),
              want);
    // Fast with no game C: one cl at /O1 compiles everything, including the player, and links it.
    const std::string fast = port::build_bat("C:\\b", "C:\\s", true, false, {"rom_00.c", "snes_entry.c"});
    EXPECT_NE(fast.find("/MP /O1 /TC"), std::string::npos);
    EXPECT_NE(fast.find("rom_*.c snes_entry.c play\\snes_play.c /Fe:game.exe"), std::string::npos);
    EXPECT_EQ(fast.find("/O2"), std::string::npos);
}

// vcvars64.bat, run by the real command interpreter, counts its runs and
// puts the stand-in cl.exe on PATH.
std::string vcvars(const test::TempDir& dir, const std::string& count, bool fails) {
    const std::string bat = dir.file("vs/VC/Auxiliary/Build/vcvars64.bat");
    // Each run of the batch file appends a "run" line to count. A failing one exits with 1;
    // otherwise the tools folder goes first on PATH, so cl is the copied program.
    put(bat, "@echo off\r\necho run>>\"" + count + "\"\r\n" +
                 (fails ? std::string("exit /b 1\r\n") : "set \"PATH=" + dir.file("tools") + ";%PATH%\"\r\n"));
    return bat;
}

TEST(MsvcDriver, TheEnvironmentIsWorkedOutOncePerProcess) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        test::TempDir dir;
        stand_in(dir, "cl");
        const std::string count = dir.file("count.txt");
        const std::string profile = demo_profile(dir, "demo", {{"hooks.c", "int x;\n"}});
        // A cache whose path the command interpreter would read otherwise.
        const std::string cache = dir.file("a b&c (d) 100%");
        // --times 2 runs two launches in one process, the second into the cache name with "1"
        // appended.
        auto done = helper({"launch", cache, OSTREL_DEMO_ROM, "--game", profile, "--no-launch", "--times", "2",
                            "--msvc", vcvars(dir, count, fails), "--sdl2", sdl2_folder(dir)},
                           {{"STANDIN_LOG", dir.file("cl.log")}});
        ASSERT_TRUE(done.ok()) << done.error().text();
        // One "run" line: the environment is worked out once per process and reused, and a failure
        // is remembered rather than tried again.
        EXPECT_EQ(read(count), "run\r\n");
        if (fails) {
            const std::string failed = "kind=4\nerror: the build failed:\nvcvars64.bat failed\n";
            EXPECT_EQ(done->out, failed + failed);
            continue;
        }
        EXPECT_EQ(done->out, "built_now=1 exit=none\nbuilt_now=1 exit=none\n") << done->err;
        // Each build compiles the generated files, then the player and the
        // game's C with them.
        auto calls = log_calls(dir.file("cl.log"));
        // Two calls per build: the bank compile with /c, then the compile and link with game\*.c.
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_TRUE(has(calls[0], "/c"));
        EXPECT_TRUE(has(calls[1], "game\\*.c"));
        for (const std::string& c : {cache, cache + "1"}) {
            const std::string folder = path::join(c, key_of(options_for(dir, profile)));
            // Each build gets its own SDL2.dll copy and keeps build.bat and a build.log with one
            // line per cl call; obj is removed.
            EXPECT_EQ(read(path::join(folder, "SDL2.dll")), "the SDL2 library");
            EXPECT_EQ(read(path::join(folder, "build.log")), "stand-in done\nstand-in done\n");
            EXPECT_TRUE(fs::exists(path::join(folder, "build.bat")));
            EXPECT_FALSE(fs::exists(path::join(folder, "obj")));
        }
    }
}

TEST(MsvcDriver, ACompilerFailureShowsTheLog) {
    test::TempDir dir;
    stand_in(dir, "cl");
    const std::string profile = demo_profile(dir, "demo");
    auto done = helper({"launch", dir.file("cache"), OSTREL_DEMO_ROM, "--game", profile, "--no-launch", "--msvc",
                        vcvars(dir, dir.file("count.txt"), false), "--sdl2", sdl2_folder(dir)},
                       {{"STANDIN_FAIL", "*"}});
    ASSERT_TRUE(done.ok());
    // cl names no single source here: "*" fails it at once.
    EXPECT_TRUE(done->out.starts_with("kind=4\nerror: the build failed:\n")) << done->out;
}

TEST(TccDriver, ImportDefinitionThenOneCall) {
    test::TempDir dir;
    ScopedEnv env;
    env.set("STANDIN_LOG", dir.file("tcc.log"));
    auto options = options_for(dir, demo_profile(dir, "demo"));
    RecordingReporter reporter;
    auto outcome = port::build_and_launch(options, port::Compiler{port::Compiler::Kind::Tcc, stand_in(dir, "tcc")},
                                          port::Sdl2{sdl2_folder(dir)}, reporter);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    auto calls = log_calls(dir.file("tcc.log"));
    ASSERT_EQ(calls.size(), 2u);
    // The first call makes an import definition from SDL2.dll; the second compiles and links in
    // one go.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"tcc", "-impdef", "SDL2.dll"}));
    // DECLSPEC and SDLCALL are defined empty on the command line, then the include folders follow.
    EXPECT_EQ(std::vector<std::string>(calls[1].begin() + 1, calls[1].begin() + 8),
              (std::vector<std::string>{"-DDECLSPEC=", "-DSDLCALL=", "-D_CRT_SECURE_NO_WARNINGS", "-DSNES_RT_TICK",
                                        "-I.", "-Igame", "-I" + path::join(dir.file("sdl2"), "include")}));
    EXPECT_EQ(std::vector<std::string>(calls[1].end() - 5, calls[1].end()),
              (std::vector<std::string>{"play/snes_play.c", "-L.", "-lSDL2", "-o", "game.exe"}));
    // The import definition is not kept after the build, and the DLL is copied in.
    EXPECT_FALSE(fs::exists(path::join(outcome->build_dir, "SDL2.def")));
    EXPECT_EQ(read(path::join(outcome->build_dir, "SDL2.dll")), "the SDL2 library");
}

TEST(CcDriver, APackageFolderGivesItsFlagsAndDll) {
    test::TempDir dir;
    ScopedEnv env;
    StandInBuild b = stand_in_build(dir, env);
    // A copy named gcc, run through the cc driver.
    b.cc = stand_in(dir, "gcc");
    const std::string sdl2 = sdl2_folder(dir);
    auto outcome = build_with(b, port::Sdl2{sdl2});
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    for (const auto& call : compiles(b.log)) EXPECT_TRUE(has(call, "-I" + path::join(sdl2, "include")));
    // The link looks in the package's lib\x64 folder.
    EXPECT_TRUE(has(log_calls(b.log).back(), "-L" + path::join(sdl2, "lib\\x64")));
    EXPECT_EQ(read(path::join(outcome->build_dir, "SDL2.dll")), "the SDL2 library");
}

TEST(CcDriver, AFailedCopyOfTheDll) {
    test::TempDir dir;
    ScopedEnv env;
    StandInBuild b = stand_in_build(dir, env);
    // A package folder without SDL2.dll, so copying it into the build fails.
    auto outcome = build_with(b, port::Sdl2{sdl2_folder(dir, false)});
    ASSERT_FALSE(outcome.ok());
    // The failure text is an empty line, then the DLL's name and the system's "not found" text.
    EXPECT_EQ(outcome.error().message, "error: the build failed:\n\nSDL2.dll: " + test::NOT_FOUND_TEXT);
}
#endif

}  // namespace
}  // namespace ostrel
