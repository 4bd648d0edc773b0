// The door to the operating system, as both builds must behave: names in
// UTF-8 whatever the system uses, file identity, canonical paths, and error
// texts of one line.
#include "platform/platform.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/paths.hpp"
#include "common/text.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

// A name with blanks, letters outside ASCII and a character outside the
// Basic Multilingual Plane (a surrogate pair in UTF-16).
const std::string ODD_NAME = "ju\u00e9go \u00f1and\u00fa \u65e5\u672c \U0001F600";

// Folder and file both carry ODD_NAME. They are made through the platform layer, then found again
// by listing, reading, metadata and canonicalize. Each step must give back the same UTF-8 bytes,
// so a name mangled in conversion on either build shows up as a mismatch.
TEST(PlatformNames, UnicodeNamesRoundTrip) {
    test::TempDir dir;
    std::string folder = path::join(dir.path(), ODD_NAME);
    ASSERT_TRUE(platform::create_dirs(path::join(folder, "sub")).ok());
    std::string file = path::join(folder, ODD_NAME + ".sfc");
    // The three bytes are chosen so that any line-end translation changes them. A text-mode write
    // turning each "\n" into "\r\n" would give 5 bytes, so the size check below would also catch
    // it.
    ASSERT_TRUE(platform::write_file(file, std::string_view("\n\r\n")).ok());

    auto names = platform::list_dir(folder);
    ASSERT_TRUE(names.ok()) << names.error().text();
    // Sorting makes the comparison independent of the order list_dir returns. 'j' sorts before
    // 's', so the file comes before "sub".
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{ODD_NAME + ".sfc", "sub"}));

    // The limit of 1 MiB is far above the 3 bytes, so only the content is under test here.
    auto bytes = platform::read_file(file, 1u << 20);
    ASSERT_TRUE(bytes.ok()) << bytes.error().text();
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{'\n', '\r', '\n'}));  // no line-end translation
    auto meta = platform::metadata(file);
    ASSERT_TRUE(meta.ok());
    EXPECT_EQ(meta->kind, platform::FileKind::File);
    EXPECT_EQ(meta->size, 3u);

    // The canonical form must keep both odd names as its last two components: the file's and its
    // parent folder's.
    auto canon = platform::canonicalize(file);
    ASSERT_TRUE(canon.ok()) << canon.error().text();
    EXPECT_TRUE(path::is_absolute(*canon)) << *canon;
    EXPECT_EQ(path::file_name(*canon), ODD_NAME + ".sfc");
    EXPECT_EQ(path::file_name(*path::parent(*canon)), ODD_NAME);
}

TEST(PlatformNames, CanonicalFormResolvesDotsAndRelativePaths) {
    test::TempDir dir;
    std::string sub = path::join(dir.path(), "a");
    ASSERT_TRUE(platform::create_dirs(sub).ok());
    auto direct = platform::canonicalize(sub);
    ASSERT_TRUE(direct.ok());
    // A spelling that goes down, up, down and through "." must resolve to the same text as the
    // direct path.
    EXPECT_EQ(*platform::canonicalize(path::join(dir.path(), "a/../a/.")), *direct);
    // Both sides go through canonicalize, so the check does not depend on how the temporary
    // folder's own path was spelled.
    EXPECT_EQ(*platform::canonicalize(path::join(*direct, "..")), *platform::canonicalize(dir.path()));
    EXPECT_FALSE(direct->starts_with("\\\\?\\")) << *direct;  // the usual form, not the verbatim one
    EXPECT_TRUE(path::is_absolute(*platform::canonicalize(".")));
    // A path that does not exist fails rather than being made absolute on paper.
    EXPECT_FALSE(platform::canonicalize(path::join(dir.path(), "none")).ok());
}

TEST(PlatformFiles, IdentityFollowsTheFileNotThePath) {
    test::TempDir dir;
    ASSERT_TRUE(platform::create_dirs(path::join(dir.path(), "d")).ok());
    std::string f = path::join(dir.path(), "d/f");
    std::string g = path::join(dir.path(), "g");
    ASSERT_TRUE(platform::write_file(f, std::string_view("1")).ok());
    ASSERT_TRUE(platform::write_file(g, std::string_view("1")).ok());
    // Every path given to this lambda exists, and it reads only the id field of the metadata.
    auto id = [](const std::string& p) { return platform::metadata(p)->id; };
    // A spelling through "d/../d/./f" reaches the same file, so the id must be equal even though
    // the text differs.
    EXPECT_EQ(id(f), id(path::join(dir.path(), "d/../d/./f")));
    EXPECT_NE(id(f), id(g));
    // A folder and the file inside it are different objects, so their ids differ.
    EXPECT_NE(id(f), id(path::join(dir.path(), "d")));
    EXPECT_EQ(platform::metadata(path::join(dir.path(), "d"))->kind, platform::FileKind::Directory);
    // Replacing the content keeps the file.
    platform::FileId before = id(g);
    // Rewriting g must keep its identity, and the size check below shows the old byte was replaced
    // rather than appended to.
    ASSERT_TRUE(platform::write_file(g, std::string_view("22")).ok());
    EXPECT_EQ(id(g), before);
    EXPECT_EQ(platform::metadata(g)->size, 2u);
}

TEST(PlatformFiles, FailuresCarryTheSystemsTextOnOneLine) {
    test::TempDir dir;
    std::string file = dir.file("f");
    ASSERT_TRUE(platform::write_file(file, std::string_view("x")).ok());
    std::string missing = dir.file("none");

    auto meta = platform::metadata(missing);
    ASSERT_FALSE(meta.ok());
    // NOT_FOUND_TEXT is the shared expected text for a missing path, so every "missing" failure in
    // these tests compares against it.
    EXPECT_EQ(meta.error().text(), test::NOT_FOUND_TEXT);

    // A success becomes nullopt, so a call that unexpectedly works fails the has_value assertion
    // below with its case named in the trace.
    auto error_of = [](auto result) -> std::optional<platform::IoError> {
        if (result.ok()) return std::nullopt;
        return std::move(result).error();
    };
    // Each case must fail with a system error code: missing file and folder, listing a file, the
    // empty path, a folder over or under a file, and a write into a missing folder.
    const std::pair<const char*, std::optional<platform::IoError>> failures[] = {
        {"read a missing file", error_of(platform::read_file(missing, 1u << 20))},
        {"list a missing folder", error_of(platform::list_dir(missing))},
        {"list a file", error_of(platform::list_dir(file))},
        {"list the empty path", error_of(platform::list_dir(""))},
        {"folder over a file", error_of(platform::create_dirs(file))},
        {"folder under a file", error_of(platform::create_dirs(path::join(file, "x")))},
        {"write into a missing folder", error_of(platform::write_file(path::join(missing, "x"), std::string_view("")))},
    };
    for (const auto& [what, e] : failures) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(e.has_value());
        ASSERT_TRUE(e->code.has_value());
        std::string text = e->text();
        // The text must hold no carriage return or line feed anywhere, so it fits on one line of
        // output.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        // The code is appended in a fixed form. With code 2, for example, the text must end in "
        // (os error 2)".
        EXPECT_TRUE(text.ends_with(" (os error " + std::to_string(*e->code) + ")")) << text;
        EXPECT_FALSE(e->message.empty());
        // trim_white_space must leave the message unchanged, so no leading or trailing blanks or
        // line ends survive into it.
        EXPECT_EQ(e->message, trim_white_space(e->message)) << text;
    }
}

// A whole-file read takes regular files of up to its limit and refuses the
// rest before reading a byte: nothing can block it or fill memory.
TEST(PlatformFiles, WholeFileReadRefusesWhatItCannotEnd) {
    test::TempDir dir;
    const std::string file = dir.file("f.bin");
    ASSERT_TRUE(platform::write_file(file, std::string_view("0123456789")).ok());
    // A limit equal to the file's size is accepted, so the limit is inclusive: 10 bytes pass at
    // limit 10.
    auto exact = platform::read_file(file, 10);
    ASSERT_TRUE(exact.ok()) << exact.error().text();
    EXPECT_EQ(std::string(exact->begin(), exact->end()), "0123456789");
    // One byte over the limit is refused. The text names both the real size and the limit, and
    // too_large_size carries the real size for callers.
    auto over = platform::read_file(file, 9);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().text(), "file too large (10 bytes, at most 9 allowed)");
    EXPECT_EQ(over.error().too_large_size, 10u);
    // read_text reports the same size through the same field.
    EXPECT_EQ(platform::read_text(file, 9).error().too_large_size, 10u);

    // The paths to refuse are the folder itself, the NUL device on Windows, and elsewhere a FIFO
    // with no writer plus /dev/zero, which never ends.
    std::vector<std::string> refused{dir.path()};
#ifdef _WIN32
    refused.push_back("NUL");
#else
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    refused.insert(refused.end(), {dir.file("fifo"), "/dev/zero"});
#endif
    for (const std::string& p : refused) {
        SCOPED_TRACE(p);
        auto bytes = platform::read_file(p, 1u << 20);
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error().text(), "not a regular file");
        // read_text must refuse each of these with the same text as read_file.
        EXPECT_EQ(platform::read_text(p, 1u << 20).error().text(), "not a regular file");
    }
}

// A folder that cannot be made is reported with the error of the step that
// failed, as mkdir -p reports it: a file in a parent's place is not the
// folder "existing".
TEST(PlatformFiles, FolderCreationNamesTheCause) {
    test::TempDir dir;
    const std::string file = dir.file("afile");
    ASSERT_TRUE(platform::write_file(file, std::string_view("x")).ok());
    // The path itself being a file gives EXISTS_TEXT. Any path below the file gives
    // UNDER_A_FILE_TEXT, whether one or two levels under it.
    const std::pair<std::string, std::string> cases[] = {
        {file, test::EXISTS_TEXT},
        {path::join(file, "sub"), test::UNDER_A_FILE_TEXT},
        {path::join(file, "sub/deeper"), test::UNDER_A_FILE_TEXT},
    };
    for (const auto& [p, want] : cases) {
        SCOPED_TRACE(p);
        auto made = platform::create_dirs(p);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().text(), want);
    }
    // A second creation of a folder that already exists must succeed, so create_dirs can be called
    // again without checking first.
    ASSERT_TRUE(platform::create_dirs(dir.file("a/b/c")).ok());
    ASSERT_TRUE(platform::create_dirs(dir.file("a/b/c")).ok());
    EXPECT_EQ(platform::metadata(dir.file("a/b/c"))->kind, platform::FileKind::Directory);
}

TEST(PlatformFiles, ReaderGivesTheFileInPiecesAndRefusesTheRest) {
    test::TempDir dir;
    std::string file = dir.file(ODD_NAME);
    ASSERT_TRUE(platform::write_file(file, std::string_view("0123456789")).ok());
    auto reader = platform::FileReader::open(file);
    ASSERT_TRUE(reader.ok()) << reader.error().text();
    // With a 4-byte buffer, the 10-byte file needs several reads. A read of 0 marks the end.
    std::vector<std::uint8_t> piece(4), all;
    for (;;) {
        auto n = reader->read(piece);
        ASSERT_TRUE(n.ok());
        if (*n == 0) break;
        // Only the first n bytes of each piece are appended. With reads of 4, 4 and 2, the last
        // piece still holds two stale bytes from the read before.
        all.insert(all.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    EXPECT_EQ(std::string(all.begin(), all.end()), "0123456789");

    // A folder is refused when the reader is opened, with the same text a whole-file read gives.
    auto folder = platform::FileReader::open(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().text(), "not a regular file");
    auto missing = platform::FileReader::open(dir.file("none"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), test::NOT_FOUND_TEXT);
#ifdef _WIN32
    // A device is never read (NUL would give nothing, CON would wait).
    auto device = platform::FileReader::open("NUL");
    // On Windows, opening the device NUL must fail at open time with "not a regular file".
    ASSERT_FALSE(device.ok());
    EXPECT_EQ(device.error().text(), "not a regular file");
#endif
}

// The path must be absolute, must name this test binary ("platform_test" as its stem), and must be
// a regular file.
TEST(PlatformProcess, ExecutablePath) {
    auto exe = platform::executable_path();
    ASSERT_TRUE(exe.has_value());
    EXPECT_TRUE(path::is_absolute(*exe)) << *exe;
    EXPECT_EQ(path::file_stem(*exe), "platform_test");
    auto meta = platform::metadata(*exe);
    ASSERT_TRUE(meta.ok());
    EXPECT_EQ(meta->kind, platform::FileKind::File);
}

#ifdef _WIN32
TEST(PlatformProcess, WideArgumentsBecomeUtf8) {
    wchar_t program[] = L"C:\\x\\ostrel.exe";
    wchar_t plain[] = L"info";
    wchar_t letters[] = L"ju\u00e9go \u00f1and\u00fa \u65e5\u672c \U0001F600";
    // 0xD800 and 0xDC00 are separated by 'b', so neither finds its partner and both stay lone
    // surrogates.
    wchar_t lone[] = {L'a', 0xD800, L'b', 0xDC00, 0};  // names may hold lone surrogates
    wchar_t* argv[] = {program, plain, letters, lone};
    // argv[0] is converted too, so four strings come back for four arguments.
    auto args = platform::arguments(4, argv);
    // A lone surrogate is written as if it were a code point in three bytes. 0xD800 gives ED A0 80
    // (0xE0|0xD, 0x80|0x20, 0x80), and 0xDC00 gives ED B0 80.
    EXPECT_EQ(args, (std::vector<std::string>{"C:\\x\\ostrel.exe", "info", ODD_NAME,
                                              "a\xed\xa0\x80" "b\xed\xb0\x80"}));
}

TEST(PlatformText, WideAndUtf8RoundTrip) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", ""},
        {L"plain", "plain"},
        {L"\u00e9\u65e5", "\u00e9\u65e5"},
        {L"\U0001F600", "\U0001F600"},                           // a surrogate pair: one character
        {{L'a', 0xD800, L'b'}, "a\xed\xa0\x80" "b"},               // lone surrogates keep their place
        {{0xDBFF}, "\xed\xaf\xbf"},
        {{0xDC00, 0xD800}, "\xed\xb0\x80\xed\xa0\x80"},           // a pair the wrong way round
    };
    // Each case is checked both ways: wide to UTF-8 and back must give the exact original.
    for (const auto& [wide, utf8] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(platform::from_wide(wide), utf8);
        EXPECT_EQ(platform::to_wide(utf8), wide);
    }
    // Bytes that no Windows name can come from.
    EXPECT_EQ(platform::to_wide("a\xff" "b\xc3"), L"a\ufffd" L"b\ufffd");
}

#else
// Outside Windows the arguments are taken as raw bytes. 0xFF, which is not valid UTF-8, must still
// arrive unchanged.
TEST(PlatformProcess, ArgumentsAreTheBytesGiven) {
    char program[] = "/usr/bin/ostrel";
    char odd[] = "bad\xff name";
    char* argv[] = {program, odd};
    EXPECT_EQ(platform::arguments(2, argv), (std::vector<std::string>{"/usr/bin/ostrel", "bad\xff name"}));
}
#endif


// ---- child processes ----

// What process_child reported about itself.
struct ChildRecord {
    // Arguments in the order the child received them, each hex-decoded from an "arg" line.
    std::vector<std::string> args;
    std::string cwd, exe;
    std::map<std::string, std::string> env;  // "unset" for a name not set
    // Numbers from the child's "count" lines, keyed by the name on the line.
    std::map<std::string, int> counts;
};

// "-" stands for the empty string, since an empty hex field would leave nothing after the key.
// Otherwise each pair of hex digits is one byte: "6869" gives "hi", and a trailing odd digit is
// dropped, so "616" gives "a".
std::string unhex(std::string_view h) {
    if (h == "-") return "";
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return out;
}

// Each line is "key rest". Only arg, cwd, exe, env and count are kept, so other lines such as
// "stdin -" or "end N" are skipped.
ChildRecord parse_record(std::string_view text) {
    ChildRecord r;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack "\n". In that case npos means the whole remainder is taken and
        // consumed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::size_t blank = line.find(' ');
        // A line with no blank gives npos. npos + 1 wraps to 0, so rest is then the whole line.
        std::string_view key = line.substr(0, blank), rest = line.substr(blank + 1);
        if (key == "arg") r.args.push_back(unhex(rest));
        if (key == "cwd") r.cwd = unhex(rest);
        if (key == "exe") r.exe = unhex(rest);
        if (key == "env" || key == "count") {
            std::string name(rest.substr(0, rest.find(' ')));
            std::string_view value = rest.substr(rest.find(' ') + 1);
            // The literal "unset" is kept as is, while any other value is hex-decoded.
            if (key == "env") r.env[name] = value == "unset" ? "unset" : unhex(value);
            else r.counts[name] = std::stoi(std::string(value));
        }
    }
    return r;
}

// Builds a Command for the helper program with the given arguments and name-value pairs for its
// environment. Tests set any further fields of the returned Command by name.
platform::Command child(std::vector<std::string> args = {},
                        std::vector<std::pair<std::string, std::string>> env = {}) {
    return platform::Command{OSTREL_PROCESS_CHILD, std::move(args), std::nullopt, std::nullopt, std::move(env), false};
}

TEST(PlatformChild, ArgumentsArriveUnchanged) {
    test::TempDir dir;
    const std::string folder = dir.file(ODD_NAME);
    ASSERT_TRUE(platform::create_dirs(folder).ok());
    // These cover the hard cases of passing arguments: the empty string, quotes, backslashes
    // before a quote and at the end, a tab, a leading blank, the odd name, and text a shell would
    // expand or split. Each must arrive byte for byte.
    const std::vector<std::string> args = {
        "plain", "two words", "", "say \"hi\"", "\"", "back\\slash", "ends\\", "ends\\\\",
        "run\\\\\"quote", "run\\\\ \"", "tab\there", " lead", ODD_NAME, "--flag=a b", "%PATH%", "a&b|c>d",
    };
    // OSTREL_TEST_NONE is never set, so the child must report it as "unset". The value set for
    // OSTREL_TEST_VALUE holds a non-ASCII letter and quotes.
    auto cmd = child(args, {{"CHILD_SHOW_ENV", "OSTREL_TEST_VALUE,OSTREL_TEST_NONE"},
                            {"OSTREL_TEST_VALUE", "v \u00e9 \"q\""}});
    // The working folder has the odd name, so its conversion is tested as well.
    cmd.dir = folder;
    auto done = platform::run(cmd);
    ASSERT_TRUE(done.ok()) << done.error().text();
    EXPECT_EQ(done->code, 0);
    ChildRecord r = parse_record(done->out);
    EXPECT_EQ(r.args, args);
    // Both sides are canonicalized, since the child may spell its working folder differently from
    // how it was given.
    EXPECT_EQ(*platform::canonicalize(r.cwd), *platform::canonicalize(folder));
    EXPECT_EQ(r.env["OSTREL_TEST_VALUE"], "v \u00e9 \"q\"");
    EXPECT_EQ(r.env["OSTREL_TEST_NONE"], "unset");
    EXPECT_EQ(done->err, "");
}

TEST(PlatformChild, InputIsEmptyAndBothStreamsDrain) {
    const std::size_t mib = 1u << 20;
    // A full MiB on both output and errors checks that both streams are drained while the child
    // runs. A parent reading one stream to its end first would leave the child blocked on the
    // other.
    auto done = platform::run(child({}, {{"CHILD_OUT_BYTES", std::to_string(mib)},
                                         {"CHILD_ERR_BYTES", std::to_string(mib)},
                                         {"CHILD_STDIN", "1"}}));
    ASSERT_TRUE(done.ok()) << done.error().text();
    EXPECT_EQ(done->err, std::string(mib, 'e'));
    const std::string tail(mib, 'o');
    // out also holds the child's report lines before the MiB of 'o', so only its size and its tail
    // are checked.
    ASSERT_GE(done->out.size(), mib);
    EXPECT_TRUE(done->out.ends_with(tail));
    // "-" is the child's mark for an input that gave nothing.
    EXPECT_NE(done->out.find("stdin -\n"), std::string::npos);  // nothing to read
}

// A child that writes more than the command keeps, or runs past its time,
// is ended at once: the captured output stays within its limit. Output
// that is only counted is held nowhere, and ended at the same limit.
TEST(PlatformChild, LimitsOfOutputAndTime) {
    // One run: the environment drives the child, max_output and time_limit are the limits set on
    // the command, and cut and timed_out are the expected outcome.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        std::uint64_t max_output;
        unsigned time_limit;
        bool cut, timed_out;
        bool count = false;
        std::uint64_t counted = 0;  // with count: at least this many bytes, at most max_output
    };
    // mib is 1048576 written bytes, and minute is a sleep of 60000 ms after writing.
    const std::string mib = std::to_string(1u << 20), minute = "60000";
    // Cases with a time_limit of 0 sleep a minute after writing, so they must end through the
    // output cut. "Counted past its limit" expects out_size of exactly 65536, because its lower
    // and upper bounds are both 65536.
    const Case cases[] = {
        {"output past its limit", {{"CHILD_OUT_BYTES", mib}, {"CHILD_SLEEP_MS", minute}}, 65536, 0, true, false},
        {"errors past their limit", {{"CHILD_ERR_BYTES", mib}, {"CHILD_SLEEP_MS", minute}}, 65536, 0, true, false},
        {"past its time", {{"CHILD_SLEEP_MS", minute}}, 0, 1, false, true},
        {"within both", {{"CHILD_OUT_BYTES", "1000"}}, 65536, 30, false, false},
        {"counted past its limit", {{"CHILD_OUT_BYTES", mib}, {"CHILD_SLEEP_MS", minute}}, 65536, 0, true, false, true,
         65536},
        {"counted within its limit", {{"CHILD_OUT_BYTES", mib}}, 4u << 20, 30, false, false, true, 1u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cmd = child({}, c.env);
        cmd.max_output = c.max_output;
        cmd.time_limit = c.time_limit;
        cmd.count_stdout = c.count;
        // The whole run is timed. The 20-second bound is far below the child's minute of sleep, so
        // waiting out that sleep fails the test.
        const auto started = std::chrono::steady_clock::now();
        auto done = platform::run(cmd);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(done.ok()) << done.error().text();
        EXPECT_EQ(done->output_cut, c.cut);
        EXPECT_EQ(done->timed_out, c.timed_out);
        EXPECT_LT(took, std::chrono::seconds(20));
        // No case may capture more than 64 KiB of either stream. This includes the counted case
        // with a 4 MiB limit, where out must stay empty.
        EXPECT_LE(done->out.size(), 65536u);
        EXPECT_LE(done->err.size(), 65536u);
        // The exit code is 0 exactly when the child was neither cut nor timed out. A child ended
        // early must never look like a success.
        EXPECT_EQ(done->code == 0, !c.cut && !c.timed_out) << done->code;
        // With counting, nothing is captured and out_size must fall between the bytes known
        // written and the limit. For "counted within its limit" that is from 1048576 to 4194304.
        if (c.count) {
            EXPECT_EQ(done->out, "");
            EXPECT_GE(done->out_size, c.counted);
            EXPECT_LE(done->out_size, c.max_output);
        }
    }
}

TEST(PlatformChild, ExitCodes) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        int code;
    };
    // A child killed by signal 9 must report 137, that is 128 + 9. On Windows an access violation
    // must report the 32-bit status as a signed number.
    const Case cases[] = {
        {"zero", {}, 0},
        {"three", {{"CHILD_EXIT", "3"}}, 3},
        {"255", {{"CHILD_EXIT", "255"}}, 255},
#ifdef _WIN32
        {"access violation", {{"CHILD_CRASH", "1"}}, static_cast<std::int32_t>(0xC0000005u)},
#else
        {"signal 9", {{"CHILD_SIGNAL", "9"}}, 137},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto done = platform::run(child({}, c.env));
        ASSERT_TRUE(done.ok()) << done.error().text();
        EXPECT_EQ(done->code, c.code);
    }
#ifdef _WIN32
    // The status 0xC0000005 read as a signed 32-bit number is negative, so the expected code is
    // below zero.
    EXPECT_LT(static_cast<std::int32_t>(0xC0000005u), 0);
#endif
}

// Also for the game, which Linux starts another way (it ends with us).
TEST(PlatformChild, MissingProgramIsTheSystemsError) {
    test::TempDir dir;
    // All four runs must fail with the not-found text rather than start: a full path and a bare
    // name, each both as the game (passes_interrupts) and as a plain command.
    for (bool game : {false, true})
        for (const std::string& program : {dir.file("none"), std::string("ostrel-no-such-program")}) {
            SCOPED_TRACE(program + (game ? ", the game" : ""));
            platform::Command command{program, {}, {}, {}, {}, false};
            command.passes_interrupts = game;
            auto done = platform::run(command);
            ASSERT_FALSE(done.ok());
            EXPECT_EQ(done.error().text(), test::NOT_FOUND_TEXT);
        }
}

#ifdef _WIN32
TEST(PlatformChild, OverlayMergesNamesWithoutRegardToCase) {
    // "Path" is set in a case other than the inherited "PATH". The child must see exactly one such
    // name, holding the new value.
    auto done = platform::run(child({}, {{"Path", "C:\\one"}, {"CHILD_COUNT_ENV", "PATH"},
                                         {"CHILD_SHOW_ENV", "PATH"}}));
    ASSERT_TRUE(done.ok()) << done.error().text();
    ChildRecord r = parse_record(done->out);
    EXPECT_EQ(r.counts["PATH"], 1);
    EXPECT_EQ(r.env["PATH"], "C:\\one");
}

// A bare name is looked for in PATH only: neither the current folder nor
// the folder of the running program is searched.
TEST(PlatformChild, BareNamesComeFromPathOnly) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("here"));
    fs::create_directories(dir.file("on-path"));
    // Two copies of the child: one in the folder made current, one in the folder that becomes the
    // whole of PATH.
    fs::copy_file(OSTREL_PROCESS_CHILD, dir.file("here/probe.exe"));
    fs::copy_file(OSTREL_PROCESS_CHILD, dir.file("on-path/probe.exe"));
    const fs::path before = fs::current_path();
    // PATH and the current folder are put back before any assertion, since a failing ASSERT
    // returns at once and would leave the process changed for later tests.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::current_path(dir.file("here"));
    _putenv_s("PATH", dir.file("on-path").c_str());
    // The child reports its own executable, which must be the copy on PATH, not the one in the
    // current folder.
    auto done = platform::run(platform::Command{"probe", {}, {}, {}, {}, false});
    // process_child lies beside this program, and is not on PATH.
    auto beside = platform::run(platform::Command{"process_child", {}, {}, {}, {}, false});
    _putenv_s("PATH", old_path.c_str());
    fs::current_path(before);
    ASSERT_TRUE(done.ok()) << done.error().text();
    EXPECT_EQ(*platform::canonicalize(parse_record(done->out).exe), *platform::canonicalize(dir.file("on-path/probe.exe")));
    ASSERT_FALSE(beside.ok());
    EXPECT_EQ(beside.error().text(), test::NOT_FOUND_TEXT);
    // A path may leave out ".exe", as a CC setting may.
    auto no_extension = platform::run(platform::Command{dir.file("on-path/probe"), {}, {}, {}, {}, false});
    ASSERT_TRUE(no_extension.ok()) << no_extension.error().text();
}
#endif

// Children started from several threads at once hold none of each other's
// pipes while a sibling sleeps. A pipe held by the sleeper would keep a short
// child's output open until the sleeper ends, so the bound is half the
// sleep: far above any delay a loaded machine gives a free pipe, far below
// what a held one shows.
TEST(PlatformChild, ParallelChildrenDoNotHoldEachOthersPipes) {
    using Clock = std::chrono::steady_clock;
    // Wall-clock milliseconds are used because they can be compared with the stamp the child
    // prints from its own clock, in another process.
    auto wall_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Short children are measured against half of this 20 s sleep, that is 10000 ms.
    constexpr long long SLEEP_MS = 20000;
    std::atomic<bool> sleeping_done{false};
    std::thread sleeper([&] {
        (void)platform::run(child({}, {{"CHILD_SLEEP_MS", std::to_string(SLEEP_MS)}}));
        sleeping_done = true;
    });
    std::atomic<long long> slowest_ms{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Eight threads start short children over and over for three seconds, while the sleeper is
    // still asleep.
    const auto until = Clock::now() + std::chrono::seconds(3);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            while (Clock::now() < until) {
                // The child prints "end <ms>" when it finishes. The delay is the time run returned
                // minus that stamp.
                auto done = platform::run(child({"x"}, {{"CHILD_PRINT_END", "1"}}));
                const long long seen = wall_ms();
                // rfind finds the last "end ", and a missing or failed run counts as a failure
                // instead of a delay.
                std::size_t at = done ? done->out.rfind("end ") : std::string::npos;
                if (!done || done->code != 0 || at == std::string::npos) {
                    ++failures;
                    continue;
                }
                // The number starts 4 characters after "end ". A child stamping 1000 and a return
                // seen at 1040 gives 40 ms.
                long long ms = seen - std::stoll(done->out.substr(at + 4));
                long long slowest = slowest_ms;
                // slowest_ms is raised only while ms is larger. A failed exchange reloads slowest,
                // and the loop tries again or stops if another thread already stored more.
                while (ms > slowest && !slowest_ms.compare_exchange_weak(slowest, ms)) {
                }
            }
        });
    for (std::thread& t : threads) t.join();
    // The sleeper must still be asleep after all eight threads end, or a pipe it held could have
    // been freed early and gone unnoticed.
    EXPECT_FALSE(sleeping_done.load());  // the sibling slept through it all
    sleeper.join();
    EXPECT_EQ(failures.load(), 0);
    // A child kept open by the sleeper's pipes would take nearly the full 20 s, far above this
    // bound of 10 s.
    EXPECT_LT(slowest_ms.load(), SLEEP_MS / 2);
}

TEST(PlatformFiles, TreeRemovalNeverFollowsLinks) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("outside/keep"));
    std::ofstream(dir.file("outside/keep/f")) << "x";
    fs::create_directories(dir.file("tree/sub"));
    std::ofstream(dir.file("tree/sub/f")) << "x";
    std::error_code ec;
    // If links cannot be made here, ec is set and the link checks are skipped. Removing the plain
    // tree is still tested.
    fs::create_directory_symlink(dir.file("outside"), dir.file("tree/sub/link"), ec);
    const bool links = !ec;
    if (links) fs::create_directory_symlink(dir.file("outside"), dir.file("toplink"), ec);
    // The link inside the tree must be removed as a link, leaving outside/keep/f in place.
    ASSERT_TRUE(platform::remove_tree(dir.file("tree")).ok());
    EXPECT_FALSE(fs::exists(dir.file("tree")));
    if (links) {
        // A link given as the tree's root is removed itself, not the folder it leads to.
        ASSERT_TRUE(platform::remove_tree(dir.file("toplink")).ok());
        EXPECT_FALSE(fs::is_symlink(dir.file("toplink")));
    }
    EXPECT_TRUE(fs::exists(dir.file("outside/keep/f")));
    // Removing a tree that no longer exists fails.
    EXPECT_FALSE(platform::remove_tree(dir.file("tree")).ok());
}

}  // namespace
}  // namespace ostrel
