// The updater's pieces that need no service: update.info and update.txt,
// versions, acceptable addresses, checksum lists, the question's text, the
// staged copy and the removal of what an install moved aside, with planted
// links and leftovers. The service itself is tests/update_service.py's.
#include "update.hpp"

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "download.hpp"
#include "platform/platform.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using update::AppInfo;

// Makes any missing parent folders, then writes the bytes in binary mode over any earlier file;
// the stream is a temporary, so the file is closed again by the end of the statement.
void put(const std::string& p, const std::string& bytes) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The file's bytes, the file closed again (Windows replaces no file held
// open).
std::string bytes_of(const fs::path& p) {
    // Reads up to end of file through istreambuf_iterator; a missing file gives an empty string,
    // and the stream closes on return.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Accepted forms, as the cases show: spaces and a CR around a value are dropped, unknown keys are
// ignored, a repo has exactly one "/" and no inner space, a version is dot-separated numbers that
// fit 64 bits with at most one leading "v" or "+", and a key counts only at the very start of a
// line.
TEST(UpdateInfo, ValidOnlyWithBothKeysWellFormed) {
    const std::pair<std::string, std::optional<AppInfo>> cases[] = {
        {"repo=owner/name\nversion=v1.2.3\n", AppInfo{"owner/name", "v1.2.3"}},
        {"repo= owner/name \r\nversion=1.0\r\nother=x\n", AppInfo{"owner/name", "1.0"}},
        {"repo=/\nversion=+1.0", AppInfo{"/", "+1.0"}},
        {"version=1.0\nrepo=a/b\nrepo=c/d", AppInfo{"a/b", "1.0"}},
        {"repo=a/b/c\nversion=1.0", std::nullopt},
        {"repo=a /b\nversion=1.0", std::nullopt},
        {"repo=ab\nversion=1.0", std::nullopt},
        {"repo=a/b\nversion=1.x", std::nullopt},
        {"repo=a/b\nversion=1..2", std::nullopt},
        {"repo=a/b\nversion=vv1", std::nullopt},
        {"repo=a/b\nversion=\nversion=1.0", std::nullopt},  // the first line decides
        {"repo=a/b\n version=1.0", std::nullopt},
        {"repo=a/b\nversion=18446744073709551616", std::nullopt},
        {"repo=a/b", std::nullopt},
    };
    test::TempDir dir;
    // Nothing is written yet, so the missing file itself gives nullopt.
    EXPECT_EQ(update::read_info(dir.path()), std::nullopt) << "no file";
    for (const auto& [text, want] : cases) {
        // Each case overwrites the same update.info, so each text is read on its own.
        put(dir.file("update.info"), text);
        EXPECT_EQ(update::read_info(dir.path()), want) << text;
    }
}

TEST(UpdateState, RoundTripAndEmptyValues) {
    test::TempDir dir;
    // The folder does not exist yet: save_state has to make both levels before update.txt can be
    // read below it.
    const std::string data = dir.file("data/deeper");
    EXPECT_EQ(update::load_state(data), update::UpdateState{}) << "no file";
    // The fields in order: check, last, tag, page, skipped, as the expected text below spells them
    // out.
    const update::UpdateState state{true, 1700000000, "v1.2", "https://example.org/r", "v1.1"};
    update::save_state(data, state);
    EXPECT_EQ(update::load_state(data), state);
    // Keys are written in a fixed order, one per line, with check as 0 or 1.
    EXPECT_EQ(bytes_of(fs::path(data) / "update.txt"),
              "check=1\nlast=1700000000\ntag=v1.2\npage=https://example.org/r\nskipped=v1.1\n");
    // Each of these setters changes only its own field; the second load shows the other three
    // kept.
    update::set_check(data, false);
    update::skip_version(data, "v2");
    EXPECT_EQ(update::load_state(data), (update::UpdateState{false, 1700000000, "v1.2", "https://example.org/r", "v2"}));
    // "yes" is no 0 or 1, "12x" is no number and the tag is empty, so each of these fields stays
    // at its default.
    put(fs::path(data).append("update.txt").string(), "check=yes\nlast=12x\ntag=\n");
    EXPECT_EQ(update::load_state(data), update::UpdateState{});
}

// Every value is one line of update.txt: one with a control character is
// not remembered, and cannot add lines of its own.
TEST(UpdateState, ValuesWithControlCharactersAreNotWritten) {
    test::TempDir dir;
    const std::string data = dir.file("data");
    // The tag and page would add lines of their own and skipped ends in DEL (0x7F); all three come
    // out empty, while check and last are written as usual.
    update::save_state(data, update::UpdateState{true, 7, "v1\nskipped=v1", "https://x\r\ncheck=0", "v2\x7F"});
    std::ifstream in(fs::path(data) / "update.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "check=1\nlast=7\ntag=\npage=\nskipped=\n");
}

// update.txt is replaced whole: a link at its name is replaced as itself,
// and the file it leads to keeps its bytes.
TEST(UpdateState, ALinkAtTheNameIsReplacedNotWrittenThrough) {
    test::TempDir dir;
    const std::string data = dir.file("data"), victim = dir.file("victim");
    put(victim, "the user's");
    fs::create_directories(data);
    std::error_code ec;
    // The link may not be creatable, as on some Windows setups; the test is then skipped rather
    // than failed.
    fs::create_symlink(victim, fs::path(data) / "update.txt", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    // set_check rewrites update.txt whole; afterwards the name holds a plain file, the target
    // keeps its bytes and the new value reads back.
    update::set_check(data, true);
    EXPECT_EQ(bytes_of(victim), "the user's");
    EXPECT_FALSE(fs::is_symlink(fs::path(data) / "update.txt"));
    EXPECT_TRUE(update::load_state(data).check);
}

// Parts compare as numbers, missing parts count as zero and one leading "v" or "+" is allowed; a
// malformed or empty side, a sign or space, or a part past 18446744073709551615 gives false.
TEST(UpdateVersions, IsNewer) {
    struct Case {
        const char *tag, *current;
        bool newer;
    };
    const Case cases[] = {
        {"1.2", "1.2.0", false},   {"1.2.0", "1.2", false},  {"v1.2.0", "1.2", false}, {"1.2.1", "1.2", true},
        {"v1.10", "1.9", true},    {"1.10", "v1.9", true},   {"1.9", "1.10", false},   {"+1", "0", true},
        {"-1", "0", false},        {" 1", "0", false},       {"2", "1 ", false},       {"1.x", "0", false},
        {"18446744073709551615", "1", true},                 {"18446744073709551616", "1", false},
        {"vv2", "1", false},       {"2", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(update::is_newer(c.tag, c.current), c.newer) << c.tag << " " << c.current;
}

TEST(UpdateAddresses, HttpsOrStrictLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"https://api.example.org", true},
        {"https://x", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.0.0.1:8080/repos/a", true},
        {"http://localhost/", true},
        {"http://localhost:1/x", true},
        {"http://localhost.evil.example/", false},
        {"http://localhost@evil.example/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://127.0.0.1:/x", false},
        {"http://127.0.0.1:80x/", false},
        {"http://127.0.0.10/", false},
        {"http://evil.example/", false},
        {"ftp://127.0.0.1/", false},
        {"HTTPS://x", false},
        {"", false},
    };
    for (const auto& [address, ok] : cases) EXPECT_EQ(update::acceptable_address(address), ok) << address;
}

TEST(UpdateChecksums, DigestForAName) {
    const std::string d(64, 'a'), upper(64, 'B');
    // The first three lines are malformed and skipped; the upper-case line is the first valid one
    // for this name, so its digest wins over the plain one after it.
    const std::string sums = d.substr(0, 63) + "  pkg-win64.zip\n" +  // 63 digits
                             d + "1  pkg-win64.zip\n" +               // 65 digits
                             "pkg-win64.zip\n" +                      // no digest
                             d + "  other.zip\r\n" +                  //
                             upper + " *pkg-win64.zip \r\n" +         // binary mark, upper case, CRLF
                             d + "  pkg-win64.zip\n";
    // The binary mark, the space before CRLF and upper case are all accepted, and the digest comes
    // back lower-cased: 'B' gives 'b'.
    EXPECT_EQ(update::sha256_for(sums, "pkg-win64.zip"), std::string(64, 'b'));
    EXPECT_EQ(update::sha256_for(sums, "other.zip"), d);
    // Names match whole: "other" does not match "other.zip".
    EXPECT_EQ(update::sha256_for(sums, "other"), std::nullopt);
    EXPECT_EQ(update::sha256_for(d.substr(0, 63) + "  x\n" + d + "1  x\n", "x"), std::nullopt);
    EXPECT_EQ(update::sha256_for(std::string(63, 'g') + "g  x", "x"), std::nullopt) << "not hexadecimal";
}

TEST(UpdateQuestion, TagFirstThenCurrent) {
    // Placeholders are replaced as often as they occur.
    EXPECT_EQ(update::offer_text("{tag} ({current}) {tag}", "v2", "1.0"), "v2 (1.0) v2");
    // The tag goes in first and {current} is replaced after it, so a "{current}" inside the tag is
    // expanded too; with the tag "{tag}" the tag is put in only once.
    EXPECT_EQ(update::offer_text("{tag}/{current}", "x{current}", "1.0"), "x1.0/1.0");
    EXPECT_EQ(update::offer_text("{tag}", "{tag}", "1"), "{tag}");
}

// ---- files ----

// Every file under the folder with its digest, links as their targets' text.
std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> out;
    // A linked folder is not descended into by default, so a link shows as one entry and its
    // target's files are not listed twice.
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // Generic separators keep the keys the same on Windows, where native paths use
        // backslashes.
        const std::string rel = e.path().lexically_relative(folder).generic_string();
        // is_symlink is tested before is_directory, which would follow a link to a folder and
        // report it as a folder.
        if (e.is_symlink()) out[rel] = "link " + fs::read_symlink(e.path()).generic_string();
        else if (e.is_directory()) out[rel] = "folder";
        else {
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            // Files are compared by SHA-256 of their bytes rather than by content.
            out[rel] = download::sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        }
    }
    return out;
}

TEST(UpdateInstallTree, StagedThenPutInPlace) {
    test::TempDir dir;
    const std::string program = dir.file("program"), package = dir.file("package");
    put(program + "/vannic.exe", "old program");
    put(program + "/update.info", "repo=a/b\nversion=1.0\n");
    put(program + "/keep.txt", "the user's");
    put(package + "/vannic.exe", "new program");
    put(package + "/update.info", "repo=a/b\nversion=1.1\n");
    put(package + "/games/new/x.toml", "nested");
    std::vector<std::string> moved;
    // An empty moved list: every file of the package replaced its old copy in place, and nothing
    // was recorded as moved aside.
    ASSERT_TRUE(update::install_tree(package, program, moved));
    EXPECT_EQ(moved, std::vector<std::string>{}) << "every file replaced in place";
    auto got = tree(program);
    // keep.txt exists only in the program folder and stays; games and games/new are made new.
    EXPECT_EQ(got, (std::map<std::string, std::string>{{"games", "folder"},
                                                       {"games/new", "folder"},
                                                       {"games/new/x.toml", tree(package)["games/new/x.toml"]},
                                                       {"keep.txt", tree(program)["keep.txt"]},
                                                       {"update.info", tree(package)["update.info"]},
                                                       {"vannic.exe", tree(package)["vannic.exe"]}}));

    // A file of the program stands where the package has a folder: nothing
    // changes, nothing staged is left.
    put(package + "/vannic.exe", "newer program");
    // Besides the clash, zz/deep/file would need new folders: the unchanged tree shows that none
    // were made before the refusal.
    put(package + "/keep.txt/inside", "x");
    put(package + "/zz/deep/file", "x");
    const auto before = tree(program);
    auto failed = update::install_tree(package, program, moved);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "the package holds a folder \"keep.txt\" where the program folder has a file: not installing");
    EXPECT_EQ(tree(program), before);
}

// What stands at a "<name>.new" of the program folder is removed as itself
// and the copy made new: a link there is never written through.
TEST(UpdateInstallTree, NewNamesAreMadeNew) {
    test::TempDir dir;
    const std::string program = dir.file("program"), package = dir.file("package"), victim = dir.file("victim");
    put(victim, "the user's");
    // A regular leftover at the copy name of update.info; a link to the victim follows at the one
    // for vannic.exe.
    put(program + "/update.info.new", "a leftover of a failed install");
    put(package + "/vannic.exe", "new program");
    put(package + "/update.info", "repo=a/b\nversion=1.1\n");
    put(package + "/games/x", "a file");
    std::error_code linked;
    // The error is kept rather than skipping at once, so the rest of the test still runs where no
    // links can be made.
    fs::create_symlink(victim, program + "/vannic.exe.new", linked);
    std::vector<std::string> moved;
    ASSERT_TRUE(update::install_tree(package, program, moved));
    const auto want = tree(package);
    auto got = tree(program);
    EXPECT_EQ(got["vannic.exe"], want.at("vannic.exe"));
    EXPECT_EQ(got["update.info"], want.at("update.info"));
    EXPECT_EQ(got["games/x"], want.at("games/x"));
    // Neither copy name is left behind after the install.
    EXPECT_EQ(got.count("vannic.exe.new") + got.count("update.info.new"), 0u);
    EXPECT_EQ(moved, std::vector<std::string>{});
    // The link at vannic.exe.new was removed, not written through: the victim keeps its bytes.
    EXPECT_EQ(bytes_of(victim), "the user's");
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
}

// A package whose names meet the install's own copies, or whose files meet
// the program folder's folders, is refused before anything changes: the
// player's saves and profiles are never moved aside, and no file takes
// another's bytes.
TEST(UpdateInstallTree, ClashingNamesAreRefused) {
    struct Row {
        std::vector<std::string> package, program;  // files, "name=content"
        std::string error;
    };
    // The copy suffixes are matched without regard to case: ".OLD" is refused like ".old".
    const std::vector<Row> rows = {
        {{"x=new", "x.new=other"}, {}, "\"x.new\", a name the install uses for its own copies (.new, .old)"},
        {{"games/a.OLD=x"}, {}, "\"games/a.OLD\", a name the install uses for its own copies (.new, .old)"},
        {{"saves=a file"}, {"saves/x.srm=the player's"}, "a file \"saves\" where the program folder has a folder"},
        {{"games/x=a file"}, {"games/x/inside=a folder"},
         "a file \"games/x\" where the program folder has a folder"},
    };
    for (const Row& row : rows) {
        // Each row gets a fresh folder; TempDir is named after the test, so the same path is
        // emptied and reused each round.
        test::TempDir dir;
        const std::string program = dir.file("program"), package = dir.file("package");
        put(program + "/vannic.exe", "old program");
        put(package + "/vannic.exe", "new program");
        put(package + "/update.info", "repo=a/b\nversion=1.1\n");
        auto put_all = [](const std::string& folder, const std::vector<std::string>& files) {
            for (const std::string& file : files) {
                const auto eq = file.find('=');
                // Each entry splits at its first '=' into a relative path and its content.
                put(folder + "/" + file.substr(0, eq), file.substr(eq + 1));
            }
        };
        put_all(package, row.package);
        put_all(program, row.program);
        const auto before = tree(program);
        std::vector<std::string> moved;
        auto failed = update::install_tree(package, program, moved);
        ASSERT_FALSE(failed) << row.error;
        EXPECT_EQ(failed.error(), "the package holds " + row.error + ": not installing");
        // On refusal the program folder is unchanged and nothing is reported as moved.
        EXPECT_EQ(tree(program), before) << row.error;
        EXPECT_EQ(moved, std::vector<std::string>{}) << row.error;
    }
}

// A launcher start deletes "<name>.old" for the names an install recorded
// as moved aside, and nothing else: not the player's *.old files, not a
// leftover without a record, nothing reached through a link or out of the
// folder, no folder.
TEST(UpdateOldFiles, OnlyWhatAnInstallMovedAside) {
    struct Row {
        const char* what;
        const char* recorded;  // the name the install recorded, or none
        const char* planted;   // below the test's folder
        const char* link;      // the planted entry is a link to this, below the test's folder
        bool deleted;
    };
    const Row rows[] = {
        {"moved aside", "vannic.exe", "program/vannic.exe.old", nullptr, true},
        {"moved aside in a folder", "games/a.toml", "program/games/a.toml.old", nullptr, true},
        {"the player's save", nullptr, "program/saves/x.srm.old", nullptr, false},
        {"the player's ROM", nullptr, "program/roms/zelda.sfc.old", nullptr, false},
        {"the player's notes", nullptr, "program/notes.old", nullptr, false},
        {"a leftover without a record", nullptr, "program/SDL2.dll.old", nullptr, false},
        {"a name out of the folder", "../outside/e", "outside/e.old", nullptr, false},
        {"a folder", "kept", "program/kept.old/inside", nullptr, false},
        {"a link", "link.exe", "program/link.exe.old", "outside/victim", false},
        {"in a linked folder", "linked/c.toml", "program/linked", "outside", false},
    };
    test::TempDir dir;
    // The record lives in a work folder under data, away from the program folder.
    const std::string program = dir.file("program"), work = dir.file("data/update-work");
    put(program + "/update.info", "repo=a/b\nversion=1.0\n");
    // Targets that a followed link or a "../" name would reach; they must survive.
    for (const char* name : {"outside/victim", "outside/c.toml.old", "outside/e.old"})
        put(dir.file(name), "the user's");
    // The record's first line names the program folder, then one recorded name per line.
    std::string record = program + "\n";
    std::error_code linked;
    for (const Row& row : rows) {
        if (row.recorded) record += std::string(row.recorded) + "\n";
        // After the first failed link no more are tried, and the link rows then plant nothing.
        if (!row.link) put(dir.file(row.planted), row.what);
        else if (!linked) fs::create_symlink(dir.file(row.link), dir.file(row.planted), linked);
    }

    // The record of another program folder is not this one's.
    put(work + "/old-files.txt", dir.file("other") + record.substr(program.size()));
    const auto all = tree(dir.path());
    update::remove_old_files(program, work);
    EXPECT_EQ(tree(dir.path()), all);

    // Now the record names this program folder.
    put(work + "/old-files.txt", record);
    update::remove_old_files(program, work);
    auto want = all;
    for (const Row& row : rows)
        if (row.deleted) want.erase(fs::path(row.planted).generic_string());
    // After a successful run the record and its work folder go as well; the data folder stays.
    want.erase("data/update-work");
    want.erase("data/update-work/old-files.txt");
    EXPECT_EQ(tree(dir.path()), want) << "the record done with, the work folder goes";
    // The skip comes last, so the rows without links were still checked.
    if (linked) GTEST_SKIP() << "no symbolic links here: " << linked.message();
}

}  // namespace
}  // namespace ostrel
