// The shared helpers: quoted form, UTF-8, path parts, CRC-32, Result.
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/crc32.hpp"
#include "common/one_shot.hpp"
#include "common/paths.hpp"
#include "common/result.hpp"
#include "common/sorted_map.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

TEST(Quoted, EscapesAsMessagesShowThem) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"abc", R"("abc")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {std::string("\t\r\n\0", 4), R"("\t\r\n\0")"},
        {"\x1b[0m", R"("\u{1b}[0m")"},
        {"\x7f", R"("\u{7f}")"},
        {"'single'", R"("'single'")"},
        {"caf\u00e9 \u00f1", "\"caf\u00e9 \u00f1\""},        // letters stay
        {"e\u0301", R"("e\u{301}")"},                         // combining mark
        {"\u200b", R"("\u{200b}")"},                          // format character
        {"a\u00a0b", R"("a\u{a0}b")"},                        // blank other than U+0020
        {"\u2028", R"("\u{2028}")"},                          // line separator
        {"\u0378", R"("\u{378}")"},                           // unassigned
        {"\U000F0000", R"("\u{f0000}")"},                     // private use
        {"\U0001F600", "\"\U0001F600\""},                     // emoji stay
        {"\u4e2d\u6587", "\"\u4e2d\u6587\""},
        {"a\xff" "b", "\"a\ufffdb\""},                         // invalid UTF-8 shows U+FFFD
        {"\u200d", R"("\u{200d}")"},                          // joiner: format and extender
        {"\u0903", "\"\u0903\""},                             // spacing mark, not an extender
        // A long text shows its first 80 characters, marked where it was cut.
        {std::string(80, 'a'), fmt::format("\"{}\"", std::string(80, 'a'))},
        {std::string(81, 'a'), fmt::format("\"{}\"...", std::string(80, 'a'))},
        {std::string(15'000'000, 'a'), fmt::format("\"{}\"...", std::string(80, 'a'))},
        {fmt::format("\n{}", std::string(100, 'b')), fmt::format("\"\\n{}\"...", std::string(79, 'b'))},
    };
    // Streaming the expected text names the failing case in the message, where the input itself
    // may be 15 million bytes long.
    for (const auto& [in, out] : cases) EXPECT_EQ(quote(in), out) << out;
}

// quote_list quotes each element as quote does, separates the elements with ", " and brackets the
// whole, so an empty list is just "[]".
TEST(Quoted, Lists) {
    EXPECT_EQ(quote_list({}), "[]");
    EXPECT_EQ(quote_list({"a"}), R"(["a"])");
    EXPECT_EQ(quote_list({"a", "b\"", ""}), R"(["a", "b\"", ""])");
    // Past 160 characters the rest of a long list is left out.
    const std::vector<std::string> many(100'000, "name");
    const std::string shown = quote_list(many);
    EXPECT_TRUE(shown.starts_with(R"(["name", "name", )")) << shown;
    EXPECT_TRUE(shown.ends_with(R"("name", ...])")) << shown;
    EXPECT_LT(shown.size(), 200u);
}

// bounded cuts text the way quote does but adds no quotes and no escapes; text of 80 characters or
// fewer comes back unchanged.
TEST(Quoted, BoundedTexts) {
    EXPECT_EQ(bounded(""), "");
    EXPECT_EQ(bounded(std::string(80, 'a')), std::string(80, 'a'));
    EXPECT_EQ(bounded(std::string(81, 'a')), std::string(80, 'a') + "...");
    // Characters, not bytes: 80 of two bytes each.
    std::string accents;
    for (int i = 0; i < 90; ++i) accents += "\u00e9";
    // 90 copies of é take 180 bytes; the first 80 characters end at byte 160, which is where the
    // cut falls.
    EXPECT_EQ(bounded(accents), accents.substr(0, 160) + "...");
}

// is_utf8 accepts only the shortest form of each sequence and rejects surrogates (ED A0 to BF),
// anything above U+10FFFF (F4 90 and up, F5 and up), stray continuation bytes and sequences cut
// short.
TEST(Utf8, StrictValidation) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xc3\xa9", true},
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xef\xbb\xbf", true},       // BOM is a character
        {"\xc0\x80", false},          // overlong NUL
        {"\xc1\xbf", false},
        {"\xe0\x80\x80", false},      // overlong
        {"\xe0\x9f\xbf", false},
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf0\x80\x80\x80", false},  // overlong
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\x80", false},              // lone continuation
        {"\xe2\x82", false},          // cut short
        {"a\xff", false},
    };
    // PrintToString shows the raw bytes, which would otherwise be unreadable in a failure message.
    for (const auto& [in, ok] : cases) EXPECT_EQ(is_utf8(in), ok) << testing::PrintToString(in);
}

// lossy_utf8 turns each maximal run that begins a valid sequence but stops short into one U+FFFD,
// and each byte that can begin nothing into its own. C0 never leads, so C0 80 gives two; ED may
// lead but not with A0 after it, so ED, A0 and 80 give one each.
TEST(Utf8, LossyReplacesEachMaximalBadPart) {
    const std::pair<std::string, std::string> cases[] = {
        {"ok", "ok"},
        {"a\xff" "b", "a\ufffdb"},
        {"\xe2\x82", "\ufffd"},            // one cut-short sequence
        {"\xe2\x82" "A", "\ufffdA"},
        {"\xf0\x90\x80", "\ufffd"},
        {"\xc0\x80", "\ufffd\ufffd"},      // bytes that never start a sequence
        {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},
        {"\xe2\x82\xac", "\u20ac"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lossy_utf8(in), out) << testing::PrintToString(in);
}

// trim_white_space strips Unicode white space from both ends, multi-byte forms included, and stops
// at the first byte that is not part of one. Invalid bytes such as FF or a lone C2 stay, and so
// does U+200B.
TEST(WhiteSpace, TrimBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"  a b  ", "a b"},
        {"\t\n\r\v\fx\xc2\x85", "x"},  // U+0085 is the two bytes C2 85
        {"\u3000\u2028x\u00a0\u2009", "x"},
        {"\u200bx", "\u200bx"},  // zero-width space is not white space
        {"\xffx\xff", "\xffx\xff"},
        {" \xc2", "\xc2"},
        {"   ", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << testing::PrintToString(in);
}

// A path and the parts the path helpers must find in it.
struct PathCase {
    // Each optional is the expected result of one helper. nullopt means the helper must give no
    // value, which differs from an empty string: the parent of a bare name is "".
    std::string path;
    std::optional<std::string> name, stem, ext, parent;
};

// Runs all four helpers on one path; SCOPED_TRACE adds the path to every failure inside.
void expect_parts(const PathCase& c) {
    SCOPED_TRACE(c.path);
    // The helpers return views into c.path; copying them into std::string lets EXPECT_EQ compare
    // them with the expected optionals and print both.
    auto opt = [](std::optional<std::string_view> v) {
        return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
    };
    EXPECT_EQ(opt(path::file_name(c.path)), c.name);
    EXPECT_EQ(opt(path::file_stem(c.path)), c.stem);
    EXPECT_EQ(opt(path::extension(c.path)), c.ext);
    EXPECT_EQ(opt(path::parent(c.path)), c.parent);
}

#ifndef _WIN32
// On POSIX only '/' separates parts. Trailing slashes and "." parts are skipped when finding the
// name, and a name of ".." gives none. A leading dot alone starts no extension, so ".bashrc" has
// none while "name." has an empty one.
TEST(Paths, Parts) {
    const auto none = std::nullopt;
    const PathCase cases[] = {
        {"a.sfc", "a.sfc", "a", "sfc", ""},
        {"dir/game.smc", "game.smc", "game", "smc", "dir"},
        {"/usr/bin/vannic", "vannic", "vannic", none, "/usr/bin"},
        {"x/VANNIC.EXE", "VANNIC.EXE", "VANNIC", "EXE", "x"},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", ""},
        {".bashrc", ".bashrc", ".bashrc", none, ""},
        {"..foo", "..foo", ".", "foo", ""},
        {"name.", "name.", "name", "", ""},
        {"dir/sub/", "sub", "sub", none, "dir"},
        {"dir/./", "dir", "dir", none, ""},
        {"dir/..", none, none, none, "dir"},
        {"/", none, none, none, none},
        {"", none, none, none, none},
        {"/a", "a", "a", none, "/"},
        {"a//b", "b", "b", none, "a"},
    };
    for (const auto& c : cases) expect_parts(c);
    // A bare ".." given to stem_of comes back unchanged.
    EXPECT_EQ(path::stem_of(".."), "..");
    EXPECT_EQ(path::join("", "b"), "b");
    EXPECT_EQ(path::join("a", "b/c"), "a/b/c");
    EXPECT_EQ(path::join("a/", "b"), "a/b");
    // A second part that is absolute replaces the first instead of being appended to it.
    EXPECT_EQ(path::join("a", "/b"), "/b");
    // display shows an invalid byte in a file name as U+FFFD, as lossy_utf8 does.
    EXPECT_EQ(path::display("bad\xff.sfc"), "bad\ufffd.sfc");
}
#else
// On Windows both '\' and '/' separate parts, and a drive letter or a \\server\share prefix
// belongs to the root. A root alone has no name and no parent.
TEST(Paths, WindowsParts) {
    const auto none = std::nullopt;
    const PathCase cases[] = {
        {"C:\\games\\a.sfc", "a.sfc", "a", "sfc", "C:\\games"},
        {"C:/games/a.sfc", "a.sfc", "a", "sfc", "C:/games"},
        {"a/b\\c.smc", "c.smc", "c", "smc", "a/b"},
        {"x\\VANNIC.EXE", "VANNIC.EXE", "VANNIC", "EXE", "x"},
        {"dir\\sub\\", "sub", "sub", none, "dir"},
        {"dir\\.\\", "dir", "dir", none, ""},
        {"C:\\a", "a", "a", none, "C:\\"},
        {"C:a.sfc", "a.sfc", "a", "sfc", "C:"},
        {"C:\\", none, none, none, none},
        {"C:", none, none, none, none},
        {"\\\\server\\share\\x.smc", "x.smc", "x", "smc", "\\\\server\\share"},
    };
    for (const auto& c : cases) expect_parts(c);
    // join inserts '\' when the first part has no trailing separator, and leaves the second part's
    // '/' as written.
    EXPECT_EQ(path::join("C:\\a", "b/c"), "C:\\a\\b/c");
    EXPECT_EQ(path::join("a/", "b"), "a/b");
    EXPECT_EQ(path::join("a", "D:\\b"), "D:\\b");
    EXPECT_EQ(path::join("a", "\\\\s\\x"), "\\\\s\\x");
    EXPECT_TRUE(path::is_absolute("C:/a"));
    // "C:a" lacks the root and "\a" lacks the drive, so neither counts as absolute.
    EXPECT_FALSE(path::is_absolute("C:a"));   // relative to the drive's current folder
    EXPECT_FALSE(path::is_absolute("\\a"));  // relative to the current drive
}
#endif

// Crc32 is the common reflected CRC-32, whose check value for "123456789" is CBF43926; empty input
// gives 0.
TEST(Crc32, KnownValuesAndPieces) {
    auto bytes = [](std::string_view s) {
        return std::vector<std::uint8_t>(s.begin(), s.end());
    };
    EXPECT_EQ(crc32(bytes("")), 0u);
    EXPECT_EQ(crc32(bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    // Feeding the text in pieces through update, including an empty piece, must give the same
    // value as one call on the whole, so the running state carries over between calls.
    Crc32 c;
    c.update(bytes("1234"));
    c.update(bytes(""));
    c.update(bytes("56789"));
    EXPECT_EQ(c.finish(), 0xCBF43926u);
}

// The receiver waits on another thread, as an asking job does.
TEST(OneShotChannel, AnswerReplacedAndDropped) {
    enum class Then { Send, Replace, Drop };
    const std::pair<Then, std::optional<bool>> cases[] = {
        {Then::Send, true},
        {Then::Replace, std::nullopt},  // the slot takes a new question's sender: the first asker gets nothing
        {Then::Drop, std::nullopt},
    };
    for (const auto& [then, want] : cases) {
        auto [sender, receiver] = OneShot<bool>::make();
        std::optional<OneShot<bool>::Sender> slot(std::move(sender));
        // got starts as false, so that neither true nor nullopt can be met unless receive writes
        // it.
        std::optional<bool> got = false;
        // The receiver is moved into the thread, and mutable lets the lambda call receive on its
        // own copy.
        std::thread asker([&, r = std::move(receiver)]() mutable { got = r.receive(); });
        switch (then) {
        case Then::Send: slot->send(true); break;
        // Assigning a new sender destroys the old one unsent; the receiver of the new pair is
        // discarded at once.
        case Then::Replace: slot = OneShot<bool>::make().first; break;
        case Then::Drop: slot.reset(); break;
        }
        // join orders the thread's write of got before the read below.
        asker.join();
        EXPECT_EQ(got, want) << static_cast<int>(then);
    }
}

// push_back appends a value under its key, here with the keys pushed in ascending order; size
// counts distinct keys, not values.
TEST(SortedSetMap, ReadsLikeAnOrderedMapOfSets) {
    SortedSetMap<std::uint32_t, int> m;
    m.push_back(0x8000, 1);
    m.push_back(0x8000, 3);
    m.push_back(0x9000, 2);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.at(0x8000), (std::vector<int>{1, 3}));
    EXPECT_FALSE(m.contains(0x8001));
    // The pair behind `it->` lives as long as the iterator, so a range-for
    // over its set is sound.
    std::vector<int> seen;
    for (auto it = m.begin(); it != m.end(); ++it)
        for (int v : it->second) seen.push_back(static_cast<int>(it->first >> 12) * 10 + v);
    EXPECT_EQ(seen, (std::vector<int>{81, 83, 92}));
}

// One Result type holds either a value or an error text. err builds the error side for both
// Result<std::string> and Result<void>, and Result<void> carries only success or an error.
TEST(ResultType, SameTypeForValueAndError) {
    Result<std::string> good = std::string("value");
    Result<std::string> bad = err("failure");
    ASSERT_TRUE(good.ok());
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(*good, "value");
    EXPECT_EQ(bad.error(), "failure");
    Result<void> done = success();
    Result<void> failed = err(std::string("no"));
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(failed.error(), "no");
}

TEST(Platform, FilesFoldersAndErrors) {
    // Every file below lives in a fresh temporary directory from test::TempDir.
    test::TempDir dir;
    std::string sub = path::join(dir.path(), "a/b/c");
    ASSERT_TRUE(platform::create_dirs(sub).ok());
    // create_dirs succeeds again when every folder already exists.
    ASSERT_TRUE(platform::create_dirs(sub).ok());  // already there
    std::string file = path::join(sub, "f.bin");
    // The explicit length 3 keeps the NUL byte, where a view built from the literal alone would
    // stop.
    ASSERT_TRUE(platform::write_file(file, std::string_view("x\0y", 3)).ok());
    auto data = platform::read_file(file, 1u << 20);
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(*data, (std::vector<std::uint8_t>{'x', 0, 'y'}));
    auto meta = platform::metadata(file);
    ASSERT_TRUE(meta.ok());
    EXPECT_EQ(meta->kind, platform::FileKind::File);
    EXPECT_EQ(meta->size, 3u);
    EXPECT_EQ(platform::metadata(sub)->kind, platform::FileKind::Directory);
    auto names = platform::list_dir(path::join(dir.path(), "a/b"));
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(*names, std::vector<std::string>{"c"});
    // Going up and back down through ".." must canonicalize to the same path as the direct one.
    auto canon = platform::canonicalize(path::join(sub, "../c/f.bin"));
    ASSERT_TRUE(canon.ok());
    EXPECT_EQ(*canon, *platform::canonicalize(file));

    auto missing = platform::read_file(path::join(dir.path(), "none"), 1u << 20);
    ASSERT_FALSE(missing.ok());
    // A missing file fails with code 2 and with the not-found text held in test::NOT_FOUND_TEXT.
    EXPECT_EQ(missing.error().code, 2);
    EXPECT_EQ(missing.error().text(), test::NOT_FOUND_TEXT);
    // A folder cannot be created beneath a path that names a regular file.
    EXPECT_FALSE(platform::create_dirs(path::join(file, "under-a-file")).ok());

    // read_text accepts only valid UTF-8: "caf" followed by C3 A9 passes, but a lone E9 byte (é in
    // Latin-1) fails with the stream message.
    ASSERT_TRUE(platform::write_file(file, std::string_view("caf\xc3\xa9")).ok());
    EXPECT_EQ(*platform::read_text(file, 1u << 20), "caf\xc3\xa9");
    ASSERT_TRUE(platform::write_file(file, std::string_view("caf\xe9")).ok());
    auto latin1 = platform::read_text(file, 1u << 20);
    ASSERT_FALSE(latin1.ok());
    EXPECT_EQ(latin1.error().text(), "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace ostrel
