// The port role's command line: the parser, the choice of the cache folder
// and `clean`. Runs and the launcher are the end-to-end scripts'.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cache.hpp"
#include "common/console.hpp"
#include "common/crc32.hpp"
#include "common/paths.hpp"
#include "platform/platform.hpp"
#include "port.hpp"
#include "port_support.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using port::CommandLine;
using port::Parsed;

// Builds a CommandLine from its defaults with one change. The cases compare whole lines, so every
// field the lambda leaves alone must equal its default.
CommandLine with(std::function<void(CommandLine&)> change) {
    CommandLine line;
    change(line);
    return line;
}

TEST(PortCommandLine, Parser) {
    struct Case {
        std::vector<std::string> args;
        Parsed::Kind kind;
        CommandLine line;
    };
    using K = Parsed::Kind;
    // Rules shown here: "clean" counts only as the first word, a later one is the ROM. A repeated
    // --cache keeps the last value, while --game values add up. After "--" every word goes to the
    // game, even --help. An option's value is taken as is, even "--help". "--cache=x", two ROMs or
    // a missing value give Usage. "-x" is read as a ROM.
    const Case cases[] = {
        {{"clean"}, K::Line, with([](auto& l) { l.clean = true; })},
        {{"clean", "a.sfc"}, K::Line, with([](auto& l) { l.clean = true, l.rom = "a.sfc"; })},
        {{"a.sfc", "clean"}, K::Usage, {}},
        {{"clean", "clean"}, K::Line, with([](auto& l) { l.clean = true, l.rom = "clean"; })},
        {{"a.sfc", "--cache", "x", "--cache", "y"}, K::Line, with([](auto& l) { l.rom = "a.sfc", l.cache = "y"; })},
        {{"--game", "p.toml", "a.sfc", "--game", "q.toml"}, K::Line,
         with([](auto& l) { l.rom = "a.sfc", l.games = {"p.toml", "q.toml"}; })},
        {{"a.sfc", "--", "--fast", "x"}, K::Line, with([](auto& l) { l.rom = "a.sfc", l.game_args = {"--fast", "x"}; })},
        {{"--", "a.sfc"}, K::Line, with([](auto& l) { l.game_args = {"a.sfc"}; })},
        {{"--fast"}, K::Line, with([](auto& l) { l.fast = true; })},  // no ROM: main's usage error
        {{"-h", "--bad"}, K::Help, {}},
        {{"--bad", "-h"}, K::Help, {}},  // help anywhere before "--"
        {{"a.sfc", "b.sfc", "--help"}, K::Help, {}},
        {{"clean", "-h"}, K::Help, {}},
        {{"a.sfc", "--help"}, K::Help, {}},
        {{"a.sfc", "--", "--help"}, K::Line, with([](auto& l) { l.rom = "a.sfc", l.game_args = {"--help"}; })},
        {{"a.sfc", "--cache", "--help"}, K::Line, with([](auto& l) { l.rom = "a.sfc", l.cache = "--help"; })},
        {{"--cache=x", "a.sfc"}, K::Usage, {}},
        {{"-x"}, K::Line, with([](auto& l) { l.rom = "-x"; })},
        {{"a.sfc", "--cache", "--fast"}, K::Line, with([](auto& l) { l.rom = "a.sfc", l.cache = "--fast"; })},
        {{"a.sfc", "--cache"}, K::Usage, {}},
        {{"a.sfc", "--game"}, K::Usage, {}},
        {{"a.sfc", "b.sfc"}, K::Usage, {}},
        {{"a.sfc", "--no-launch", "--download-compiler"}, K::Line,
         with([](auto& l) { l.rom = "a.sfc", l.launch = false, l.download_compiler = true; })},
    };
    // The parsed line is compared only when the kind is Line. Help and Usage carry no line to
    // check.
    for (const Case& c : cases) {
        const Parsed p = port::parse_command_line(c.args);
        const std::string what = fmt::format("{}", fmt::join(c.args, " "));
        EXPECT_EQ(p.kind, c.kind) << what;
        if (c.kind == K::Line) {
            EXPECT_EQ(p.line, c.line) << what;
        }
    }

    // What main makes of them.
    const std::string usage = std::string(port::USAGE) + "\n";
#ifdef _WIN32
    // On Windows the usage text ends with the newline appended above, 15 line ends in all.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 15);
#else
    // Linux's own words: its cache folder, its packages, no dragging onto
    // vannic.exe and no TinyCC offer.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 13);
    // The Linux usage text must name its own cache location and how SDL2 is found. The loop below
    // then checks that no Windows-only wording appears.
    EXPECT_NE(usage.find("cache ($XDG_CACHE_HOME/vannic, else ~/.cache/vannic)"), std::string::npos);
    EXPECT_NE(usage.find("(libsdl2-dev, found through sdl2-config,\nor SDL2_DIR)"), std::string::npos);
    for (const char* windows_only : {"vannic.exe", "LOCALAPPDATA", "TinyCC", "Visual Studio", "double click"})
        EXPECT_EQ(usage.find(windows_only), std::string::npos) << windows_only;
#endif
    // Help goes to standard output with code 0. A usage error goes to errors with code 1. An
    // unknown word is named before the usage text; with "--cache=x" first it is that word, not
    // "--bogus", that is named.
    for (const auto& [args, code, out, err] :
         {std::tuple<std::vector<std::string>, int, std::string, std::string>{{"--fast"}, 1, "", usage},
          {{"-h", "--bad"}, 0, usage, ""},
          {{"--bad", "-h"}, 0, usage, ""},
          {{"clean", "a.sfc", "--help"}, 0, usage, ""},
          {{"--bogus"}, 1, "", "error: unknown option --bogus\n" + usage},
          {{"a.sfc", "--cache=x", "--bogus"}, 1, "", "error: unknown option --cache=x\n" + usage},
          {{"a.sfc", "b.sfc"}, 1, "", usage},
          {{"--", "a.sfc"}, 1, "", usage}}) {
        BufferConsole con;
        EXPECT_EQ(port::main(args, con), code) << args[0];
        EXPECT_EQ(con.out_text, out) << args[0];
        EXPECT_EQ(con.err_text, err) << args[0];
    }
}

TEST(PortCommandLine, CacheFolder) {
    test::TempDir dir;
    const std::string cwd = fs::current_path().string();
    struct Case {
        std::optional<std::string> option;
        std::vector<std::pair<std::string, std::optional<std::string>>> env;
        std::optional<std::string> folder;
    };
    const std::string home = dir.file("home"), xdg = dir.file("xdg");
    // Joins base and rest, converts separators to the system's preferred form, and makes the
    // result absolute, as cache_folder returns it.
    auto in = [](const std::string& base, const std::string& rest) {
        return platform::absolute((fs::path(base) / rest).make_preferred().string()).value();
    };
#ifdef _WIN32
    const std::string temp = platform::user_temp_dir().value_or("?");
    // Windows order: the option, unless empty, then VANNIC_CACHE, then LOCALAPPDATA with "vannic"
    // added, then the user's temporary folder with "vannic" added. Relative values resolve against
    // the current folder.
    const Case cases[] = {
        {"c", {{"VANNIC_CACHE", "v"}}, in(cwd, "c")},
        {"", {{"VANNIC_CACHE", "v"}}, in(cwd, "v")},
        {std::nullopt, {{"VANNIC_CACHE", std::nullopt}, {"LOCALAPPDATA", home}}, in(home, "vannic")},
        {std::nullopt, {{"VANNIC_CACHE", std::nullopt}, {"LOCALAPPDATA", std::nullopt}}, in(temp, "vannic")},
    };
#else
    // The order here: the option, then VANNIC_CACHE if not empty, then XDG_CACHE_HOME only if
    // absolute, then HOME/.cache. "rel" and "" both fall through to HOME. An empty HOME falls back
    // to home_dir.
    const Case cases[] = {
        {"c", {{"VANNIC_CACHE", "v"}}, in(cwd, "c")},
        {"", {{"VANNIC_CACHE", "v"}}, in(cwd, "v")},
        {std::nullopt, {{"VANNIC_CACHE", ""}, {"XDG_CACHE_HOME", xdg}, {"HOME", home}}, in(xdg, "vannic")},
        {std::nullopt, {{"VANNIC_CACHE", std::nullopt}, {"XDG_CACHE_HOME", "rel"}, {"HOME", home}},
         in(home, ".cache/vannic")},
        {std::nullopt, {{"VANNIC_CACHE", std::nullopt}, {"XDG_CACHE_HOME", ""}, {"HOME", home}},
         in(home, ".cache/vannic")},
        {std::nullopt, {{"VANNIC_CACHE", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt}, {"HOME", ""}},
         in(platform::home_dir().value_or("?"), ".cache/vannic")},
    };
#endif
    for (const Case& c : cases) {
        test::ScopedEnv env;
        for (const auto& [name, value] : c.env) env.set(name, value);
        // The expected value is an optional, so a case with no folder at all would compare as
        // nullopt.
        EXPECT_EQ(port::cache_folder(c.option), c.folder) << c.option.value_or("(none)") << " " << c.env.size();
    }
#ifndef _WIN32
    // With HOME empty the password database gives the home folder: never a
    // shared temporary folder.
    test::ScopedEnv env;
    // With HOME empty, the folder chosen must not start with "/tmp".
    env.set("HOME", "");
    EXPECT_EQ(port::cache_folder(std::nullopt)->rfind("/tmp", 0), std::string::npos);
#endif
}

// Makes any missing parent folders first, so a single call can place a file at any depth.
void put(const std::string& p, const std::string& bytes = "x") {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Only the folder's own entries, by name; nothing below them.
std::set<std::string> names(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// A cache folder as the program makes it: with its marker.
std::string marked(const std::string& folder) {
    // EXPECT rather than ASSERT: gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(port::make_cache_folder(folder).ok());
    return folder;
}

// A ROM of 32 KiB in the folder: its path and its CRC-32 as the cache's
// names spell it.
std::pair<std::string, std::string> small_rom(const test::TempDir& dir) {
    // The CRC is written as 8 lowercase hex digits with leading zeros, so a CRC of 0x1a2b is
    // written "00001a2b".
    const std::vector<std::uint8_t> image = test::pattern_image(0x8000);
    const std::string rom = dir.file("game.sfc");
    std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 0x8000);
    return {rom, fmt::format("{:08x}", crc32(image))};
}

TEST(PortClean, WithAndWithoutARom) {
    test::TempDir dir;
    const auto [rom, crc] = small_rom(dir);
    const std::string cache = dir.file("cache");
    // Eight entries in all, counting the marker: this ROM's build, its temporary build and its
    // lock, another ROM's build, toolchain, last-rom.txt and update.txt.
    auto make_cache = [&] {
        marked(cache);
        put(cache + "/" + crc + "-0000abcd/.complete");
        put(cache + "/" + crc + "-0000abcd.tmp123/x");
        put(cache + "/" + crc + "-lock");
        put(cache + "/12345678-9abcdef0/.complete");
        put(cache + "/toolchain/tcc/tcc.exe");
        put(cache + "/last-rom.txt");
        put(cache + "/update.txt");
    };
    make_cache();
    BufferConsole con;
    // With the ROM, only its three entries go: the build, the temporary build and the lock. The
    // marker and four other entries stay, five in all.
    EXPECT_EQ(port::clean(cache, rom, con), 0);
    EXPECT_EQ(con.out_text, fmt::format("deleted 3 item(s) from {}\n", cache));
    EXPECT_EQ(names(cache).size(), 5u);

    BufferConsole whole;
    // Without a ROM, every entry goes, marker included, which makes the count of 5. Then the
    // folder itself goes.
    EXPECT_EQ(port::clean(cache, std::nullopt, whole), 0);
    EXPECT_EQ(whole.out_text, fmt::format("deleted 5 item(s) from {}\n", cache));
    EXPECT_FALSE(fs::exists(cache));

    // The user's own cache folder, made by an earlier version without the
    // marker, is the program's all the same.
    test::ScopedEnv env;
    // VANNIC_CACHE is unset and the base variable points into the test folder, so cache_folder
    // yields the program's default folder there.
    env.set("VANNIC_CACHE", std::nullopt);
#ifdef _WIN32
    env.set("LOCALAPPDATA", dir.file("local"));
#else
    env.set("XDG_CACHE_HOME", dir.file("local"));
#endif
    // This default folder gets no marker, yet clean must accept it because it is the program's own
    // location.
    const std::string own = *port::cache_folder(std::nullopt);
    put(own + "/" + crc + "-0000abcd/.complete");
    put(own + "/last-rom.txt");
    BufferConsole earlier;
    EXPECT_EQ(port::clean(own, std::nullopt, earlier), 0) << earlier.err_text;
    EXPECT_EQ(earlier.out_text, fmt::format("deleted 2 item(s) from {}\n", own));
    EXPECT_FALSE(fs::exists(own));

    // The folder is gone by now. Cleaning it is no error and reports 0 items.
    BufferConsole missing;
    EXPECT_EQ(port::clean(cache, std::nullopt, missing), 0);
    EXPECT_EQ(missing.out_text, fmt::format("deleted 0 item(s) from {}\n", cache));

    BufferConsole bad_rom;
    // A ROM that cannot be read fails with code 1 and an "error: " line.
    EXPECT_EQ(port::clean(cache, dir.file("nope.sfc"), bad_rom), 1);
    EXPECT_EQ(bad_rom.err_text.rfind("error: ", 0), 0u) << bad_rom.err_text;
}

TEST(PortClean, ForeignFoldersAndLinks) {
    test::TempDir dir;
    // An unmarked folder holding notes.txt. The refusal uses the foreign-entry text naming
    // notes.txt rather than the missing-marker text, and nothing is deleted.
    const std::string cache = dir.file("home");
    put(cache + "/12345678-9abcdef0/.complete");
    put(cache + "/notes.txt", "the user's");
    BufferConsole con;
    EXPECT_EQ(port::clean(cache, std::nullopt, con), 1);
    EXPECT_EQ(con.err_text, fmt::format("error: {}: not a vannic cache folder (it holds notes.txt)\n", cache));
    EXPECT_EQ(con.out_text, "");
    EXPECT_EQ(names(cache), (std::set<std::string>{"12345678-9abcdef0", "notes.txt"})) << "nothing deleted";

    // Links in the cache are removed as themselves: what they lead to stays.
    const std::string outside = dir.file("outside"), cache2 = marked(dir.file("cache2"));
    put(outside + "/keep.txt", "the user's");
    put(cache2 + "/last-rom.txt");
    std::error_code linked;
    // The link takes a build's name, so clean treats it as a build entry. If links cannot be made
    // here, the rest of the test is skipped.
    fs::create_directory_symlink(outside, cache2 + "/12345678-9abcdef0", linked);
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
    fs::create_directory_symlink(outside, cache2 + "/toolchain");
    BufferConsole links;
    // Both links are removed as links, and the folder goes. keep.txt, which the links lead to,
    // must remain.
    EXPECT_EQ(port::clean(cache2, std::nullopt, links), 0) << links.err_text;
    EXPECT_FALSE(fs::exists(cache2));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
}

// What a user keeps in a folder given as the cache is never the program's
// to delete: with a ROM or without, a folder holding any name the program
// does not make is refused whole, naming that entry, before anything goes;
// so is a folder the program did not make (no marker), even one that is
// empty or holds only names like the program's. Every byte stays.
TEST(PortClean, ForeignEntriesRefuseTheWholeFolder) {
    test::TempDir dir;
    const auto [rom, crc] = small_rom(dir);
    // The same CRC in uppercase, e.g. "00001a2b" becomes "00001A2B". It equals crc only when the
    // CRC has no letter digits.
    const std::string upper = fmt::format("{:08X}", std::stoul(crc, nullptr, 16));
    // Each case also holds this ROM's genuine build and lock, so a refusal cannot come from there
    // being nothing of the program's to clean.
    const std::vector<std::string> builds = {crc + "-0000abcd/.complete", crc + "-lock"};
    struct Case {
        const char* what;
        std::vector<std::string> entries;  // the user's files, under the folder
        bool with_rom;
        bool marked;
        std::string holds;  // what the refusal names
    };
    auto with_builds = [&](const std::string& entry) {
        std::vector<std::string> all = builds;
        all.push_back(entry);
        return all;
    };
    const std::string no_marker = fmt::format("no {}", port::CACHE_MARKER);
    // Note the cases that differ from a real name only by a suffix or a ninth hex digit. The
    // uppercase case passes the ROM only when upper differs from crc. The last four cases hold no
    // foreign name, so they must be refused for lacking the marker.
    const Case cases[] = {
        {"a note named by the ROM's CRC", with_builds(crc + "-todo.txt"), true, false, crc + "-todo.txt"},
        {"a backup folder named by the ROM's CRC", with_builds(crc + "-backup/notes.txt"), true, false,
         crc + "-backup"},
        {"a build folder's name with something after it", with_builds(crc + "-0000abcd0/x"), true, false,
         crc + "-0000abcd0"},
        {"a plain document", with_builds("Documents/letter.txt"), false, false, "Documents"},
        {"a plain document in a marked folder", with_builds("Documents/letter.txt"), false, true, "Documents"},
#ifndef _WIN32  // names differ only in case: one folder on Windows
        {"the CRC in upper case", with_builds(upper + "-0000abcd/x"), upper != crc, false, upper + "-0000abcd"},
#endif
        {"only names like the program's, no marker", {"toolchain/notes.txt", "update.txt", crc + "-lock"}, false,
         false, no_marker},
        {"the same, with the ROM", {"toolchain/notes.txt", "update.txt", crc + "-lock"}, true, false, no_marker},
        {"an empty folder", {}, false, false, no_marker},
        {"an empty folder, with the ROM", {}, true, false, no_marker},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so one refusal cannot affect the next case.
        const std::string folder = dir.file(fmt::format("folder{}", row++));
        // marked makes the folder. create_directories then succeeds either way, whether or not the
        // folder already exists.
        if (c.marked) marked(folder);
        fs::create_directories(folder);
        for (const std::string& entry : c.entries) put(folder + "/" + entry, "the user's " + entry);
        const std::set<std::string> before = names(folder);
        BufferConsole con;
        EXPECT_EQ(port::clean(folder, c.with_rom ? std::optional<std::string>(rom) : std::nullopt, con), 1);
        // A case refused for lacking the marker gets the "did not make" wording. Any other case
        // gets the foreign-entry wording, naming the first foreign entry.
        EXPECT_EQ(con.err_text, c.holds == no_marker
                                    ? fmt::format("error: {}: not a cache folder that vannic made (it holds {})\n",
                                                  folder, c.holds)
                                    : fmt::format("error: {}: not a vannic cache folder (it holds {})\n", folder,
                                                  c.holds));
        EXPECT_EQ(con.out_text, "");
        // Both the list of names and each file's bytes must be as they were before the call.
        EXPECT_EQ(names(folder), before) << "nothing deleted";
        for (const std::string& entry : c.entries) {
            std::ifstream in(folder + "/" + entry, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's " + entry);
        }
    }
}

// A console written by another thread, whose error text a test can wait
// for.
class WatchedConsole : public Console {
public:
    // Written from the cleaner thread, so out_text is appended under the same mutex that guards
    // err_text.
    void out(std::string_view text) override {
        std::lock_guard<std::mutex> hold(mutex_);
        out_text += text;
    }
    // The lock is released before notifying, so a woken waiter can take it at once and check the
    // new text.
    void err(std::string_view text) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            err_text += text;
        }
        said_.notify_all();
    }
    // Whether the error text says this within a minute.
    bool says(const std::string& text) {
        // The predicate is checked before any wait and after each wake. The call returns true as
        // soon as the text appears, or false after a minute without it.
        std::unique_lock<std::mutex> hold(mutex_);
        return said_.wait_for(hold, std::chrono::minutes(1),
                              [&] { return err_text.find(text) != std::string::npos; });
    }
    // Read directly only once the writing thread has been joined. While it runs, says() reads
    // err_text under the mutex.
    std::string out_text;
    std::string err_text;

private:
    std::mutex mutex_;
    // Notified on each error write, and waited on in says().
    std::condition_variable said_;
};

// A clean of a ROM whose build holds its lock waits for the build, saying
// so, and deletes nothing before the build ends; then it looks at the
// folder again: the build it waited for is deleted like any other, whether
// it was left half made or renamed into place meanwhile.
TEST(PortClean, WaitsForABuildInProgress) {
    test::TempDir dir;
    const auto [rom, crc] = small_rom(dir);
    int row = 0;
    // The four combinations: with or without the ROM, and a build left half made or finished while
    // clean waits.
    for (bool with_rom : {true, false}) {
        for (bool finished : {false, true}) {
            SCOPED_TRACE(fmt::format("{}, {}", with_rom ? "with the ROM" : "the whole cache",
                                     finished ? "the build finished" : "the build left half made"));
            const std::string cache = marked(dir.file(fmt::format("cache{}", row++)));
            // The temporary build name and the final name the build is renamed to when finished.
            const std::string temp = cache + "/" + crc + "-0000abcd.tmp77", build = cache + "/" + crc + "-0000abcd";
            put(temp + "/half");
            // The test holds the ROM's lock itself, so clean finds it taken and must wait.
            auto lock = platform::FileLock::lock(cache + "/" + crc + "-lock");
            ASSERT_TRUE(lock.ok()) << lock.error().text();
            WatchedConsole con;
            int code = -1;
            // code is written by the cleaner thread and read only after join.
            std::thread cleaner(
                [&] { code = port::clean(cache, with_rom ? std::optional<std::string>(rom) : std::nullopt, con); });
            const std::string waiting = fmt::format("waiting for the build of {} to finish\n", crc);
            // The waiting line must appear, and until the lock is released the half-made build
            // must still be there.
            EXPECT_TRUE(con.says(waiting));
            EXPECT_TRUE(fs::exists(temp + "/half")) << "the build in progress stays";
            // A finished build gets .complete and is renamed into place while clean still waits.
            // Clean must look at the folder again after the wait.
            if (finished) {
                put(temp + "/.complete", "");
                fs::rename(temp, build);
            }
            { auto released = std::move(*lock); }
            cleaner.join();
            EXPECT_EQ(code, 0);
            EXPECT_EQ(con.err_text, waiting);
            // With the ROM, 2 items go: the build, in either form, and the lock. For the whole
            // cache the marker is a third, so the folder goes too.
            EXPECT_EQ(con.out_text, fmt::format("deleted {} item(s) from {}\n", with_rom ? 2 : 3, cache));
            EXPECT_FALSE(fs::exists(temp));
            EXPECT_FALSE(fs::exists(build));
            EXPECT_EQ(fs::exists(cache), with_rom);
        }
    }
}

// Anything at a build lock's name other than the file the program makes (a
// folder, a link that leads nowhere or to a file of the user's) is the
// user's: clean and a build both stop, naming it and asking for it to be
// removed by hand; it and everything else stay as they were.
TEST(PortClean, ALockThatIsNotTheProgramsOwn) {
    test::TempDir dir;
    const auto [rom, crc] = small_rom(dir);
    const std::string victim = dir.file("victim.txt");
    put(victim, "the user's");
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> plant;  // false: not on this system
        const char* kind;
    };
    // Returns whether the link was made, so a system without links can skip the case.
    auto symlink = [](const std::string& target, const std::string& at) {
        std::error_code ec;
        fs::create_symlink(target, at, ec);
        return !ec;
    };
    // Each thing planted at the lock's name must be refused by clean, named by kind ("a folder" or
    // "a link").
    const Case cases[] = {
        {"a folder", [](const std::string& at) { put(at + "/notes.txt", "the user's"); return true; }, "a folder"},
        {"a link that leads nowhere", [&](const std::string& at) { return symlink(dir.file("nowhere"), at); },
         "a link"},
        {"a link to a file of the user's", [&](const std::string& at) { return symlink(victim, at); }, "a link"},
    };
    int row = 0;
    for (const Case& c : cases) {
        for (bool with_rom : {true, false}) {
            SCOPED_TRACE(fmt::format("{}, {}", c.what, with_rom ? "with the ROM" : "the whole cache"));
            const std::string cache = marked(dir.file(fmt::format("cache{}", row++)));
            const std::string lock = path::join(cache, crc + "-lock");
            put(cache + "/" + crc + "-0000abcd/.complete");
            // GTEST_SKIP ends the whole test here, so later cases are not run on a system without
            // links.
            if (!c.plant(lock)) GTEST_SKIP() << "no symbolic links here";
            BufferConsole con;
            // Refused with code 1 both with the ROM and for the whole cache, and nothing printed
            // to standard output.
            EXPECT_EQ(port::clean(cache, with_rom ? std::optional<std::string>(rom) : std::nullopt, con), 1);
            EXPECT_EQ(con.err_text, fmt::format("error: {} is not a lock file that vannic made (it is {}): remove it "
                                                "by hand, then run this again\n",
                                                lock, c.kind));
            EXPECT_EQ(con.out_text, "");
            // Exactly the build, the planted lock and the marker remain, so nothing was deleted
            // before the refusal.
            EXPECT_EQ(names(cache),
                      (std::set<std::string>{crc + "-0000abcd", crc + "-lock", std::string(port::CACHE_MARKER)}));
            EXPECT_TRUE(fs::exists(cache + "/" + crc + "-0000abcd/.complete"));
            if (c.kind == std::string("a folder")) {
                EXPECT_TRUE(fs::exists(lock + "/notes.txt"));
            }
        }
        // The linked file keeps its bytes and the dangling link's target is never created, so no
        // write went through either link.
        std::ifstream in(victim, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's");
        EXPECT_FALSE(fs::exists(dir.file("nowhere")));
    }
}

TEST(PortCacheNames, WhatTheProgramMakes) {
    // Build names need 8 lowercase hex digits, a dash and 8 more. A ".tmp" suffix counts only with
    // at least one digit after it, and only on builds, last-rom.txt, last-rom-dir.txt and
    // update.txt, not on the marker. Near misses are refused: uppercase, 7 or 9 digits, or any
    // other text after the CRC.
    const std::pair<const char*, bool> cases[] = {
        {"0123abcd-89abcdef", true}, {"0123abcd-89abcdef.tmp42", true}, {"0123abcd-lock", true},
        {"toolchain", true},         {"last-rom.txt", true},            {"last-rom-dir.txt", true},
        {"update.txt", true},        {"update-work", true},             {"0123ABCD-89abcdef", false},
        {"0123abcd-89abcdef.tmp", false}, {"0123abcd-89abcdef.tmpx", false}, {"0123abcd-89abcde", false},
        {"0123abcd-89abcdef0", false}, {"0123abc-89abcdef", false}, {".complete", false}, {"Documents", false},
        {"last-rom.txt.tmp42", true}, {"last-rom-dir.txt.tmp7", true}, {"last-rom.txt.tmp", false},
        {"last-rom.txt.bak", false},  {"0123abcd-todo.txt", false},   {"0123abcd-backup", false},
        {"update.txt.tmp9", true},    {"update.txt.tmp", false},    {"vannic-cache.txt", true},
        {"vannic-cache.txt.tmp3", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(port::is_cache_entry_name(name), ok) << name;
}

}  // namespace
}  // namespace ostrel
