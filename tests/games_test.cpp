// Finding, loading and merging game profiles, over folders made by the test.
#include "games.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/paths.hpp"
#include "platform/platform.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Builds the smallest text from_text accepts as a profile; the CRC is written as eight upper-case
// hex digits, e.g. 0xB gives "0000000B", and hex holds those eight plus the terminating zero.
std::string profile_text(std::uint32_t crc, const std::string& name = "Game") {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", crc);
    return "[game]\nid = \"g\"\nname = \"" + name + "\"\ncrc32 = \"" + hex + "\"\n";
}

// Creates the parent folders first so a test can place a file anywhere in one call; binary mode
// writes the bytes unchanged, including the ones that are not UTF-8.
void put(const std::string& p, const std::string& text) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Keeps the merged order, so one comparison checks both which profiles won and where they stand.
std::vector<std::string> origins(const std::vector<GameProfile>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p.origin);
    return out;
}

TEST(GameProfile, FromText) {
    // from_text keeps the whole text as config along with the given sources and origin, and leaves
    // dir unset because no folder was read.
    auto p = GameProfile::from_text(profile_text(0x1234ABCD, "Name"), {{"a.c", "int x;"}}, "o.toml");
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(p->id, "g");
    EXPECT_EQ(p->name, "Name");
    EXPECT_EQ(p->crc32, 0x1234ABCDu);
    EXPECT_EQ(p->config, profile_text(0x1234ABCD, "Name"));
    EXPECT_EQ(p->sources, (std::vector<Source>{{"a.c", "int x;"}}));
    EXPECT_EQ(p->origin, "o.toml");
    EXPECT_EQ(p->dir, std::nullopt);

    // The origin is the prefix of every error, here for a text with no [game] table.
    EXPECT_EQ(GameProfile::from_text("[[entry]]\naddr = \"8000\"\n", {}, "x.toml").error(),
              "x.toml: the profile has no [game] section (id, name and crc32)");
    // An integer id fails in the parser, and only the prefix of that message is fixed; rfind from
    // position 0 is a starts-with test.
    auto bad = GameProfile::from_text("[game]\nid = 1\n", {}, "y.toml");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().rfind("y.toml: TOML parse error", 0), 0u) << bad.error();
}

// Only direct children of the folder named like the profile, ending in lower-case .c or .h, become
// sources, sorted so that "B.h" comes before "a.c"; .txt, ".C" and files in subfolders are left
// out.
TEST(LoadProfile, CFolderBesideTheProfile) {
    test::TempDir dir;
    std::string toml = dir.file("mygame.toml");
    put(toml, profile_text(1));
    put(dir.file("mygame/a.c"), "void a(void) {}\n");
    put(dir.file("mygame/B.h"), "#define B 1\n");
    put(dir.file("mygame/notes.txt"), "no");
    put(dir.file("mygame/z.C"), "no");
    put(dir.file("mygame/sub/inner.c"), "no");
    put(dir.file("mygame/latin1.txt"), "caf\xe9");  // not counted, so never read
    auto p = games::load_profile(toml);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(p->origin, toml);
    EXPECT_EQ(p->dir, dir.file("mygame"));
    EXPECT_EQ(p->sources, (std::vector<Source>{{"B.h", "#define B 1\n"}, {"a.c", "void a(void) {}\n"}}));

    // A C file that is not UTF-8 fails the profile, naming the file.
    put(dir.file("mygame/bad.c"), "caf\xe9");
    // One unreadable C file fails the whole load rather than being skipped, and the message joins
    // the folder and the file name.
    auto bad = games::load_profile(toml);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(),
              "cannot read " + path::join(dir.file("mygame"), "bad.c") + ": stream did not contain valid UTF-8");
}

// A plain file named like the folder is not taken as one: dir stays unset and there are no
// sources.
TEST(LoadProfile, NoFolderAndReadErrors) {
    test::TempDir dir;
    put(dir.file("solo.toml"), profile_text(2));
    put(dir.file("solo"), "a file, not a folder");
    auto p = games::load_profile(dir.file("solo.toml"));
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(p->dir, std::nullopt);
    EXPECT_TRUE(p->sources.empty());

    EXPECT_EQ(games::load_profile(dir.file("none.toml")).error(),
              "cannot read " + dir.file("none.toml") + ": " + test::NOT_FOUND_TEXT);
    // The profile text must be UTF-8 too, even when the bad byte sits in a comment.
    put(dir.file("latin.toml"), "# caf\xe9\n" + profile_text(3));
    EXPECT_EQ(games::load_profile(dir.file("latin.toml")).error(),
              "cannot read " + dir.file("latin.toml") + ": stream did not contain valid UTF-8");

    // A relative path stays relative in origin and dir.
    fs::path old = fs::current_path();
    // The working folder is changed so that the relative path means something, and it is restored
    // before any ASSERT can return from the test.
    fs::current_path(dir.path());
    put("rel/x.toml", profile_text(4));
    fs::create_directories("rel/x");
    auto rel = games::load_profile("rel/x.toml");
    fs::current_path(old);
    ASSERT_TRUE(rel.ok()) << rel.error();
    EXPECT_EQ(rel->origin, "rel/x.toml");
    EXPECT_EQ(rel->dir, path::join("rel", "x"));
}

// Only names ending in lower-case ".toml" with something before it count, so "X.TOML", ".toml",
// "b.tom", "c.toml~" and the folder "folder.toml" are left out while "x.toml.toml" is kept.
TEST(ProfileFiles, OnlyTomlFilesCaseSensitive) {
    test::TempDir dir;
    for (const char* name : {"a.toml", "X.TOML", ".toml", "x.toml.toml", "b.tom", "c.toml~"}) put(dir.file(name), "");
    fs::create_directories(dir.file("folder.toml"));
    std::vector<std::string> want{dir.file("a.toml"), dir.file("x.toml.toml")};
#ifndef _WIN32
    // (The C++ library of the Windows build cannot make links.)
    fs::create_symlink(dir.file("a.toml"), dir.file("link.toml"));
    // A link to a profile counts, a link to nothing does not; inserting at index 1 keeps want
    // sorted as "a.toml", "link.toml", "x.toml.toml".
    fs::create_symlink(dir.file("missing"), dir.file("dangling.toml"));
    want.insert(want.begin() + 1, dir.file("link.toml"));
#endif
    std::vector<std::string> names;
    // profile_files takes the folder and its entry names separately, so the test lists the names
    // itself.
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    auto files = games::profile_files(dir.path(), names);
    // Sorted because the order of a folder listing is not fixed.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, want);
}

TEST(MergeProfiles, SourcesPrecedenceAndWarnings) {
    test::TempDir dir;
    std::string here = dir.file("here/games"), beside = dir.file("exe/games");
    put(path::join(here, "b.toml"), profile_text(0xB));
    put(path::join(here, "a.toml"), profile_text(0xA, "From here"));
    put(path::join(here, "broken.toml"), "[[entry]]\naddr = \"8000\"\n");
    put(path::join(beside, "a.toml"), profile_text(0xA, "From beside"));
    put(path::join(beside, "c.toml"), profile_text(0xC));
    put(dir.file("listed.toml"), profile_text(0xB, "Listed"));

    auto listed = games::load_listed({dir.file("listed.toml")});
    ASSERT_TRUE(listed.ok()) << listed.error();
    // A folder that does not exist is passed over without a warning, and the listed profiles are
    // given apart from the folders.
    auto merged = games::merge_profiles({dir.file("nowhere"), here, beside}, std::move(listed).value());
    ASSERT_TRUE(merged.ok()) << merged.error();
    // The listed profile wins over the folder's for 0xB; the first folder over
    // the second for 0xA; no message for either.
    EXPECT_EQ(origins(merged->profiles),
              (std::vector<std::string>{dir.file("listed.toml"), path::join(here, "a.toml"),
                                        path::join(beside, "c.toml")}));
    // Index 1 is here/a.toml, so its name shows that the first folder's profile replaced the
    // second's rather than only its origin.
    EXPECT_EQ(merged->profiles[1].name, "From here");
    EXPECT_EQ(merged->warnings,
              (std::vector<std::string>{"warning: ignoring " + path::join(here, "broken.toml") +
                                        ": the profile has no [game] section (id, name and crc32)"}));
}

// A profile nested 200,000 levels deep once crashed the reader: in a games
// folder it is skipped with its reader error, and the others load.
TEST(MergeProfiles, DeepProfileIsSkipped) {
    test::TempDir dir;
    const std::string folder = dir.file("games");
    // The header is a dotted table name "game" followed by 200,000 ".t" keys; the 100th ".t"
    // starts at column 6 + 2 × 99 = 204, the key that would make the 101st level, which is where
    // the error points.
    std::string deep = "[game";
    for (int i = 0; i < 200'000; ++i) deep += ".t";
    put(path::join(folder, "a.toml"), deep + "]\n");
    put(path::join(folder, "b.toml"), profile_text(0xB));
    auto merged = games::merge_profiles({folder}, {});
    ASSERT_TRUE(merged.ok()) << merged.error();
    EXPECT_EQ(origins(merged->profiles), std::vector<std::string>{path::join(folder, "b.toml")});
    ASSERT_EQ(merged->warnings.size(), 1u);
    EXPECT_EQ(merged->warnings[0].rfind("warning: ignoring " + path::join(folder, "a.toml") +
                                            ": TOML parse error at line 1, column 204\n",
                                        0),
              0u)
        << merged->warnings[0].substr(0, 200);
    EXPECT_TRUE(merged->warnings[0].ends_with("nested deeper than 100 levels (table headers, dotted keys, arrays and "
                                              "inline tables)\n"));
}

// Two profiles for one CRC32 within a single source are an error, not a precedence question; the
// folder's pair is named a.toml before b.toml although b.toml was written first.
TEST(MergeProfiles, SameRomTwiceInOneSourceFails) {
    test::TempDir dir;
    std::string games_dir = dir.file("games");
    put(path::join(games_dir, "b.toml"), profile_text(7));
    put(path::join(games_dir, "a.toml"), profile_text(7));
    auto merged = games::merge_profiles({games_dir}, {});
    ASSERT_FALSE(merged.ok());
    EXPECT_EQ(merged.error(), path::join(games_dir, "a.toml") + " and " + path::join(games_dir, "b.toml") +
                                  " are both for CRC32 00000007");

    put(dir.file("one.toml"), profile_text(9));
    put(dir.file("two.toml"), profile_text(9));
    auto listed = games::load_listed({dir.file("one.toml"), dir.file("two.toml")});
    ASSERT_TRUE(listed.ok());
    // The listed pair is named in the order it was given.
    auto both = games::merge_profiles({}, std::move(listed).value());
    ASSERT_FALSE(both.ok());
    EXPECT_EQ(both.error(), dir.file("one.toml") + " and " + dir.file("two.toml") + " are both for CRC32 00000009");
}

// The empty file fails first, so the missing third file is never reached or reported; an empty
// list gives an empty result.
TEST(LoadListed, FirstFailureEndsIt) {
    test::TempDir dir;
    put(dir.file("ok.toml"), profile_text(1));
    put(dir.file("nogame.toml"), "");
    auto r = games::load_listed({dir.file("ok.toml"), dir.file("nogame.toml"), dir.file("missing.toml")});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), dir.file("nogame.toml") + ": the profile has no [game] section (id, name and crc32)");
    EXPECT_TRUE(games::load_listed({}).value().empty());
}

TEST(SearchDirs, WorkingFolderThenBesideTheProgram) {
    test::TempDir dir;
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    // The first entry is the relative "games", so it follows the working folder; the second is a
    // "games" folder beside the running program.
    auto dirs = games::search_dirs();
    fs::current_path(old);
    ASSERT_EQ(dirs.size(), 2u);  // the test program does not run in its own folder
    EXPECT_EQ(dirs[0], "games");
    EXPECT_EQ(path::file_name(dirs[1]), "games");
#ifdef _WIN32
    fs::path program(*platform::executable_path());  // as the platform test checks it
#else
    // The program's own path is resolved through /proc/self/exe on systems other than Windows.
    fs::path program = fs::canonical("/proc/self/exe");
#endif
    EXPECT_EQ(fs::path(dirs[1]).parent_path(), program.parent_path());
}

}  // namespace
}  // namespace ostrel
