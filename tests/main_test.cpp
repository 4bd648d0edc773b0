// The program's entry and the recompiler's command line, run in process.
#include "main.hpp"
#include "port.hpp"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/paths.hpp"
#include "generate.hpp"
#include "common/text.hpp"
#include "rom_builder.hpp"
#include "run_command.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

using test::Outcome;
using test::run;
using test::write_bytes;

// Runs the program's command line in process through test::run and checks each command's exit
// code, standard output and standard error byte for byte. It covers the usage text, option
// parsing, ROM and profile loading, the discover, graph and codegen listings, and the switch to
// the port role. File-system fixtures build small ROM images with test::RomBuilder in a temporary
// folder. CommandProfilesTest and Codegen also make that folder the working directory, so relative
// paths such as games/ and out/ land there, and put the old one back in TearDown. The pure helpers
// of main (option lookup, count parsing, exit codes, path errors) are called directly. USAGE_LINE
// is the usage text as the program prints it, with the line feed added after it.
const std::string USAGE_LINE = std::string(main::USAGE) + "\n";

// Checks the form of the usage text, then that a missing command or a missing ROM prints it alone
// on stderr with exit code 1.
TEST(Usage, TextAndErrorPath) {
    // 22 lines, the last without a line feed.
    EXPECT_EQ(std::count(main::USAGE.begin(), main::USAGE.end(), '\n'), 21);
    EXPECT_EQ(main::USAGE.substr(0, 7), "usage:\n");
    EXPECT_NE(main::USAGE.back(), '\n');
    // The port command must be listed among the commands, on a line of its own indented by two
    // spaces.
    EXPECT_NE(main::USAGE.find("\n  ostrel port <rom> "), std::string_view::npos);
    // Below the commands, each line ends where a sentence does.
    const std::string_view text = main::USAGE.substr(main::USAGE.find("\n\n") + 2);
    // Walks the text after the first blank line one line at a time; pos moves past each line feed,
    // so the loop ends once it passes the text's end.
    for (std::size_t pos = 0; pos < text.size();) {
        // On the last line find returns npos, because that line has no line feed; min turns it
        // into the text's size so the last line is checked as well.
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        EXPECT_TRUE(line.ends_with('.')) << line;
        // No line of the description may be longer than 120 characters.
        EXPECT_LE(line.size(), 120u) << line;
        pos = end + 1;
    }
    // No arguments at all, only the program name, or a command without its ROM: each gives the
    // same usage error, with nothing on stdout.
    for (auto args : {main::Args{"ostrel"}, main::Args{"ostrel", "info"}, main::Args{}}) {
        Outcome r = run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, USAGE_LINE);
    }
}

// --help anywhere asks for the usage; an option that none of the commands
// knows is named before it.
TEST(Usage, HelpAndUnknownOptions) {
    // missing names a file in an empty temporary folder, so reading it fails with the platform's
    // not-found text.
    test::TempDir dir;
    const std::string help = USAGE_LINE, missing = dir.file("nope.sfc");
    // One command line with its expected exit code and its whole stdout and stderr.
    struct Case {
        main::Args args;
        int code;
        std::string out, err;
    };
    // Help wins even when the ROM named before it does not exist, so help is judged before any
    // file is read. An unknown option is named on its own line above the usage, and both go to
    // stderr.
    const Case cases[] = {
        {{"ostrel", "--help"}, 0, help, ""},
        {{"ostrel", "-h"}, 0, help, ""},
        {{"ostrel", "info", "--help"}, 0, help, ""},
        {{"ostrel", "info", missing, "-h"}, 0, help, ""},
        {{"ostrel", "codegen", OSTREL_DEMO_ROM, "--all", "-o", dir.file("out"), "--help"}, 0, help, ""},
        {{"ostrel", "--bogus"}, 1, "", "unknown option --bogus\n" + USAGE_LINE},
        {{"ostrel", "info", "--bogus"}, 1, "", "unknown option --bogus\n" + USAGE_LINE},
        {{"ostrel", "info", OSTREL_DEMO_ROM, "--bogus"}, 1, "", "unknown option --bogus\n" + USAGE_LINE},
        {{"ostrel", "info", missing, "--m16", "--"}, 1, "", "unknown option --\n" + USAGE_LINE},
        // An option where the ROM belongs.
        {{"ostrel", "codegen", "--all", "-o", "out", OSTREL_DEMO_ROM}, 1, "", USAGE_LINE},
        // An option's value is not judged as one.
        {{"ostrel", "info", missing, "--game", "--bogus"}, 1, "",
         "cannot read " + missing + ": " + test::NOT_FOUND_TEXT + "\n"},
    };
    // SCOPED_TRACE prints the quoted arguments with any failure, since all cases share one loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(quote_list(c.args));
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // The codegen case with --help named -o out, yet nothing was written there: help ends the
    // command before any output is made.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

// The command name is judged only after the ROM loads. A bad command on a good ROM gives the
// usage, while a bad command on a missing ROM gives the read error instead.
TEST(Usage, UnknownCommandJudgedAfterTheRomIsRead) {
    Outcome r = run({"ostrel", "infos", OSTREL_DEMO_ROM});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, USAGE_LINE);
    test::TempDir dir;
    Outcome missing = run({"ostrel", "infos", dir.file("nope.sfc")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err,
              "cannot read " + dir.file("nope.sfc") + ": " + test::NOT_FOUND_TEXT + "\n");
    EXPECT_EQ(run({"ostrel", "INFO", OSTREL_DEMO_ROM}).err, USAGE_LINE);  // case matters
}

// --m16 and -x after the ROM do not change what info prints: the header fields and vectors come
// out exactly as below.
TEST(Info, DemoRom) {
    Outcome r = run({"ostrel", "info", OSTREL_DEMO_ROM, "--m16", "-x"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The CRC is checked against zlib by the end-to-end script.
    std::string crc = r.out.substr(r.out.find("crc32:       ") + 13, 8);
    EXPECT_EQ(r.out,
              "size:        32768 bytes\n"
              "crc32:       " + crc + "\n"
              "identified:  unknown dump\n"
              "title:       OSTREL DEMO\n"
              "map mode:    20  type: 00  country: 01  version: 0\n"
              "reset:       00:8000\n"
              "nmi:         00:8205 (native)  00:821A (emu)\n"
              "irq:         00:821A (native)  00:821A (emu)\n");
}

// A 512-byte copier header in front of the image is detected and stripped before the internal
// header is read.
TEST(Info, CopierHeaderAndSizes) {
    test::TempDir dir;
    // 0x8200 bytes is 0x200 of copier header plus a 32768-byte image, so the internal header at
    // image offset 0x7FC0 sits at file offset 0x200 + 0x7FC0.
    auto image = test::pattern_image(0x8200);
    // The 21 title bytes are set to spaces and the first to Z, so the expected title Z shows that
    // trailing spaces are trimmed.
    for (std::size_t i = 0; i < 21; ++i) image[0x200 + 0x7FC0 + i] = ' ';
    image[0x200 + 0x7FC0] = 'Z';
    // Offset 0x7FDB of the image holds the version byte, printed in decimal as 12.
    image[0x200 + 0x7FDB] = 12;
    write_bytes(dir.file("headed.smc"), image);
    Outcome r = run({"ostrel", "info", dir.file("headed.smc")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("size:        32768 bytes (copier header stripped)\n"), std::string::npos);
    EXPECT_NE(r.out.find("\ntitle:       Z\n"), std::string::npos);
    EXPECT_NE(r.out.find("version: 12\n"), std::string::npos);

    // 0x7E00 is 32256 bytes, below 32768: info refuses it, names the size in decimal and prints
    // nothing on stdout.
    write_bytes(dir.file("small.sfc"), test::pattern_image(0x7E00));
    Outcome small = run({"ostrel", "info", dir.file("small.sfc")});
    EXPECT_EQ(small.code, 1);
    EXPECT_EQ(small.out, "");
    EXPECT_EQ(small.err, "ROM too small (32256 bytes)\n");
}

// The profiles of a command: a profile for the demo ROM given with --game or
// found in the working folder's games folder.
class CommandProfilesTest : public ::testing::Test {
protected:
    // The working folder becomes the temporary folder, so the games folder created here is the one
    // the program searches. The demo ROM's CRC is kept so that profiles can be written to match
    // it.
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        std::filesystem::create_directories("games");
        auto rom = Rom::load(OSTREL_DEMO_ROM);
        ASSERT_TRUE(rom.ok());
        crc_ = rom->crc32();
    }
    // TearDown runs before the members are destroyed, so the old working folder is back before
    // dir_ goes.
    void TearDown() override { std::filesystem::current_path(old_); }

    // A TOML profile whose crc32 is the demo ROM's as eight upper-case hex digits, so it matches
    // that ROM. extra is appended after the [game] table, for instance [[entry]] tables.
    std::string profile(const std::string& name, const std::string& extra = "") const {
        return fmt::format("[game]\nid = \"demo\"\nname = \"{}\"\ncrc32 = \"{:08X}\"\n{}", name, crc_, extra);
    }
    // Writes the text as is in binary mode, so no line feeds are translated.
    static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    test::TempDir dir_;
    std::filesystem::path old_;
    std::uint32_t crc_ = 0;
};

// Profiles in games/ are searched on their own; files in the working folder are used only when
// named with --game or --config.
TEST_F(CommandProfilesTest, InfoNamesTheGame) {
    put("games/demo.toml", profile("Demo From Folder"));
    // id must be a string, so this file fails to parse; in games/ it is passed over with a warning
    // rather than ending the command.
    put("games/broken.toml", "[game]\nid = 3\n");
    put("listed.toml", profile("Demo Listed"));
    put("other.toml", profile("Never Loaded"));
    put("bare.toml", "");

    auto r = run({"ostrel", "info", OSTREL_DEMO_ROM});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\nidentified:  Demo From Folder\n"), std::string::npos) << r.out;
    // One warning line for the broken profile, before anything else.
    EXPECT_EQ(r.err.rfind("warning: ignoring " + path::join("games", "broken.toml") + ": TOML parse error", 0), 0u)
        << r.err;

    // --game wins over the folder; only the first --game is loaded; the name
    // shows also when --config replaces the profile.
    auto listed = run({"ostrel", "info", OSTREL_DEMO_ROM, "--game", "listed.toml", "--game", "other.toml",
                       "--config", "bare.toml"});
    ASSERT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.out.find("\nidentified:  Demo Listed\n"), std::string::npos) << listed.out;

    // A broken --game file ends the command.
    auto broken = run({"ostrel", "info", OSTREL_DEMO_ROM, "--game", "games/broken.toml"});
    // Unlike a broken file in games/, a broken file named with --game ends the command with exit
    // code 1, and the error names the path as it was typed.
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err.rfind("games/broken.toml: TOML parse error", 0), 0u) << broken.err;
    // A missing --game file is a plain read error with the platform's not-found text.
    auto missing = run({"ostrel", "info", OSTREL_DEMO_ROM, "--game", "nope.toml"});
    EXPECT_EQ(missing.err, "cannot read nope.toml: " + test::NOT_FOUND_TEXT + "\n");
}

// A profile named with --game whose crc32 differs from the ROM's is skipped with a warning, and
// the search of games/ goes on as if it were not named.
TEST_F(CommandProfilesTest, ListedProfileOfAnotherRom) {
    put("other.toml", "[game]\nid = \"other\"\nname = \"Other\"\ncrc32 = \"0000ABCD\"\n"
                      "[[table]]\nkind = \"indirect\"\nsite = \"00:9000\"\nat = \"00:9100\"\ncount = 1\n");
    put("games/demo.toml", profile("Demo From Folder"));
    // 0000ABCD is the crc32 written into other.toml; this warning is the first line on stderr.
    const std::string warning = "warning: other.toml is the profile of another ROM (0000ABCD); it is not used\n";
    // Not used, said so, and the command goes on: the ROM's own profile
    // still applies.
    auto r = run({"ostrel", "discover", OSTREL_DEMO_ROM, "--game", "other.toml", "--unresolved"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.rfind(warning, 0), 0u) << r.err;
    // 0 tables configured shows that the indirect table of other.toml was not applied, since it is
    // the only file here that declares a table.
    EXPECT_NE(r.err.find("(3 roots, 0 tables configured)\n"), std::string::npos) << r.err;
    // info gives the same warning as its only stderr line and still names the game from
    // games/demo.toml.
    auto info = run({"ostrel", "info", OSTREL_DEMO_ROM, "--game", "other.toml"});
    EXPECT_EQ(info.err, warning);
    EXPECT_NE(info.out.find("\nidentified:  Demo From Folder\n"), std::string::npos) << info.out;
    // The ROM's own profile given with --game says nothing.
    put("listed.toml", profile("Demo Listed"));
    EXPECT_EQ(run({"ostrel", "info", OSTREL_DEMO_ROM, "--game", "listed.toml"}).err, "");
}

// Without any profile the game is an unknown dump. Two files in games/ with the same CRC32 end the
// command with an error naming both.
TEST_F(CommandProfilesTest, UnknownDumpAndDuplicates) {
    auto r = run({"ostrel", "info", OSTREL_DEMO_ROM});
    EXPECT_NE(r.out.find("\nidentified:  unknown dump\n"), std::string::npos);
    put("games/a.toml", profile("A"));
    put("games/b.toml", profile("B"));
    auto dup = run({"ostrel", "info", OSTREL_DEMO_ROM});
    EXPECT_EQ(dup.code, 1);
    // The two paths appear in the order a.toml, then b.toml, with the CRC as eight upper-case hex
    // digits.
    EXPECT_EQ(dup.err, fmt::format("{} and {} are both for CRC32 {:08X}\n", path::join("games", "a.toml"),
                                   path::join("games", "b.toml"), crc_));
}

// load_command_profiles and load_config are called directly with the demo ROM's CRC, to check
// which configuration an analysing command ends up with.
TEST_F(CommandProfilesTest, ConfigOfAnAnalysingCommand) {
    put("games/demo.toml", profile("Demo", "[[entry]]\naddr = \"00:8033\"\n"));
    put("bare.toml", "[[entry]]\naddr = \"00:8041\"\n");
    put("latin1.toml", "# caf\xe9\n");
    put("bad.toml", "[[entry]]\naddr = \"zz\"\n");
    // Returns the address of the only entry, or 0xFFFFFFFF when loading failed or there is not
    // exactly one entry, so a wrong count can never match an expected address.
    auto entry_of = [](const Result<config::Config>& c) {
        EXPECT_TRUE(c.ok()) << c.error();
        return c.ok() && c->entries.size() == 1 ? c->entries[0].addr : 0xFFFFFFFFu;
    };
    struct Case {
        main::Args args;
        std::uint32_t entry;  // 0 for the empty configuration
        std::string error;
    };
    // The profile's entry 00:8033 applies unless --config names a file, which then replaces it.
    // bare.toml gives 00:8041 alone, not both entries.
    const Case cases[] = {
        {{"ostrel", "discover", OSTREL_DEMO_ROM}, 0x8033, ""},
        {{"ostrel", "discover", OSTREL_DEMO_ROM, "--config", "bare.toml"}, 0x8041, ""},
        {{"ostrel", "discover", OSTREL_DEMO_ROM, "--config"}, 0x8033, ""},  // last: absent
        {{"ostrel", "discover", OSTREL_DEMO_ROM, "--config", "latin1.toml"}, 0,
         "cannot read latin1.toml: stream did not contain valid UTF-8"},
        {{"ostrel", "discover", OSTREL_DEMO_ROM, "--config", "none.toml"}, 0,
         "cannot read none.toml: " + test::NOT_FOUND_TEXT},
        {{"ostrel", "discover", OSTREL_DEMO_ROM, "--config", "bad.toml"}, 0, "bad.toml: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(quote_list(c.args));
        BufferConsole con;
        // Loading the profiles succeeds in every case; the errors come only from load_config,
        // which reads the --config path or else falls back to the matched profile.
        auto profiles = main::load_command_profiles(c.args, crc_, con);
        ASSERT_TRUE(profiles.ok()) << profiles.error();
        auto config = main::load_config(profiles->config_path, profiles->matched());
        if (!c.error.empty()) {
            ASSERT_FALSE(config.ok());
            // Only the start of the message is compared, so the bad.toml case checks just the file
            // name in front of the parser's text.
            EXPECT_EQ(config.error().substr(0, c.error.size()), c.error);
            continue;
        }
        EXPECT_EQ(entry_of(config), c.entry);
    }
    // With the profile gone nothing matches and matched() is null, so load_config with no path and
    // no profile yields a default Config.
    std::filesystem::remove("games/demo.toml");
    BufferConsole con;
    auto none = main::load_command_profiles({"ostrel", "discover", OSTREL_DEMO_ROM}, crc_, con);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->matched(), nullptr);
    EXPECT_EQ(main::load_config(none->config_path, nullptr).value(), config::Config{});
}

// The listings of discover and graph on small ROMs, each with its reset at
// 00:8000:
//   overlap.sfc: BNE $8004 lands inside JSR $8010 (on BRA $8052), and
//     JMP $8020 follows the call; RTS at 00:8010 and 00:8020.
//   widths.sfc: NOP; RTS at 00:8000, run by widths.toml with all four width
//     pairs; an unpaired PLP at 00:9000; a call without return at 00:A000;
//     LDA #; LDX #; RTS at 00:8100.
//   shared.sfc with shared.toml: a root outside ROM, two functions reaching
//     one block, a tail call and a jump out of ROM; the second function runs
//     with a 16-bit accumulator, so the addresses that both reach (00:8000,
//     the shared block and 00:4000) come with two width pairs.
//   indirect.sfc: JMP ($9000,X) without a table.
class Listings : public ::testing::Test {
protected:
    // Writes each ROM image into the test's folder. The working folder is left unchanged, so every
    // path is made absolute with dir_.file.
    void SetUp() override {
        write("overlap.sfc", test::RomBuilder()
                                 .at(0x00FFFC, {0x00, 0x80})
                                 .at(0x008000, {0xD0, 0x02, 0x20, 0x10, 0x80, 0x4C, 0x20, 0x80})
                                 .at(0x008010, {0x60})
                                 .at(0x008020, {0x60}));
        write("widths.sfc", test::RomBuilder()
                                .at(0x00FFFC, {0x00, 0x80})
                                .at(0x008000, {0xEA, 0x60})
                                .at(0x008100, {0xA9, 0x34, 0x12, 0xA2, 0x12, 0x60})
                                .at(0x009000, {0x28, 0x60})
                                .at(0x00A000, {0x20, 0x10, 0xA0, 0x60})
                                .at(0x00A010, {0x80, 0xFE}));
        // Four entries at 00:8000 with every M/X width pair, one each at 00:9000 and 00:A000, and
        // one table; these six entries are the six roots of the --widths case.
        put("widths.toml",
            "[[entry]]\naddr = \"00:8000\"\nm = 16\nx = 16\n"
            "[[entry]]\naddr = \"00:8000\"\nm = 16\n"
            "[[entry]]\naddr = \"00:8000\"\nx = 16\n"
            "[[entry]]\naddr = \"00:8000\"\n"
            "[[entry]]\naddr = \"00:9000\"\n"
            "[[entry]]\naddr = \"00:A000\"\n"
            "[[table]]\nkind = \"indirect\"\nsite = \"00:B000\"\nat = \"00:B100\"\ncount = 1\n");
        write("shared.sfc", test::RomBuilder()
                                .at(0x00FFFC, {0x00, 0x80})
                                .at(0x008000, {0x4C, 0x00, 0x81})
                                .at(0x008010, {0xF0, 0x03, 0x4C, 0x00, 0x81, 0x4C, 0x00, 0x80})
                                .at(0x008100, {0x4C, 0x00, 0x40}));
        // The first root, 7E:0000, is in WRAM; the third runs 00:8010 with a 16-bit accumulator.
        put("shared.toml",
            "[[entry]]\naddr = \"7E:0000\"\n"
            "[[entry]]\naddr = \"00:8000\"\n"
            "[[entry]]\naddr = \"00:8010\"\nm = 16\n");
        write("indirect.sfc", test::RomBuilder().at(0x00FFFC, {0x00, 0x80}).at(0x008000, {0x7C, 0x00, 0x90}));
    }

    void write(const std::string& name, const test::RomBuilder& b) { test::write_bytes(dir_.file(name), b.image()); }
    void put(const std::string& name, const std::string& text) {
        std::ofstream(dir_.file(name), std::ios::binary) << text;
    }
    // A command line with the ROM and the named files in the test's folder.
    Outcome ostrel(const std::string& command, const std::string& rom, std::vector<std::string> rest = {}) {
        // argv[1] is the command and argv[2] the ROM's full path, the fixed places the program
        // reads them from.
        main::Args args{"ostrel", command, dir_.file(rom)};
        // Only arguments ending in .toml are turned into paths in the test's folder; addresses,
        // flags and -o values are passed as given.
        for (std::string& a : rest) args.push_back(a.ends_with(".toml") ? dir_.file(a) : a);
        return run(args);
    }

    test::TempDir dir_;
};

TEST_F(Listings, Discover) {
    struct Case {
        std::string rom;
        std::vector<std::string> rest;
        std::string out, err;
    };
    // Each case runs discover with the extra arguments: the listing goes to stdout sorted by
    // address, the summary to stderr. In overlap.sfc, 00:8004 is listed both inside the bytes of
    // JSR at 00:8002 and as a BRA of its own.
    const Case cases[] = {
        {"overlap.sfc", {},
         "00:8000  D0 02       BNE $008004\n"
         "00:8002  20 10 80    JSR $8010\n"
         "00:8004  80 4C       BRA $008052\n"
         "00:8005  4C 20 80    JMP $8020\n"
         "00:8010  60          RTS\n"
         "00:8020  60          RTS\n"
         "00:8052  00 00       BRK #$00\n",
         "7 instructions reachable, 0 unresolved indirect sites (1 roots, 0 tables configured)\n"},
        // One root of its own, whatever the configuration holds; X stays 8-bit.
        {"widths.sfc", {"8100", "--m16", "--config", "widths.toml"},
         "00:8100  A9 34 12    LDA #$1234\n"
         "00:8103  A2 12       LDX #$12\n"
         "00:8105  60          RTS\n",
         "3 instructions reachable, 0 unresolved indirect sites (1 roots, 1 tables configured)\n"},
        {"widths.sfc", {"--config", "widths.toml", "--widths"},
         "conflict at 00:8000: M=16 X=16 / M=16 X=8 / M=8 X=16 / M=8 X=8\n"
         "conflict at 00:8001: M=16 X=16 / M=16 X=8 / M=8 X=16 / M=8 X=8\n"
         "unpaired PLP at 00:9000\n"
         "call without return at 00:A000\n"
         "2 conflicts, 1 unpaired PLP, 1 calls without return (max stack depth 0)\n",
         "7 instructions reachable, 0 unresolved indirect sites (6 roots, 1 tables configured)\n"},
        // The widths report wins over the unresolved sites.
        {"indirect.sfc", {"--unresolved", "--widths"},
         "0 conflicts, 0 unpaired PLP, 0 calls without return (max stack depth 0)\n",
         "1 instructions reachable, 1 unresolved indirect sites (1 roots, 0 tables configured)\n"},
        {"indirect.sfc", {"--unresolved"}, "unresolved indirect at 00:8000\n",
         "1 instructions reachable, 1 unresolved indirect sites (1 roots, 0 tables configured)\n"},
        {"overlap.sfc", {"--unresolved"}, "",
         "7 instructions reachable, 0 unresolved indirect sites (1 roots, 0 tables configured)\n"},
        // Nothing decodes outside ROM: an empty listing is no error.
        {"overlap.sfc", {"7E:0000"}, "",
         "0 instructions reachable, 0 unresolved indirect sites (1 roots, 0 tables configured)\n"},
        {"overlap.sfc", {"80:00:00:0"}, "", "bad address: \"80:00:00:0\"\n"},
        {"overlap.sfc", {"--config", "none.toml"}, "",
         "cannot read " + dir_.file("none.toml") + ": " + test::NOT_FOUND_TEXT + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rom + " " + quote_list(c.rest));
        Outcome r = ostrel("discover", c.rom, c.rest);
        // The summary line with reachable is printed only on success, so its presence in the
        // expected stderr gives the expected exit code.
        EXPECT_EQ(r.code, c.err.find("reachable") == std::string::npos ? 1 : 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// Each entry, table and inline helper outside the ROM, and each entry whose
// instruction runs past the end of its bank, is named once, before the
// listing; the others are passed over in silence.
TEST_F(Listings, WarningsForAddressesOutsideTheRom) {
    // Entries, tables and helpers inside and outside overlap.sfc, a 32768-byte image. The reset
    // entry at 00:8000 and the helper at 00:9000 are in ROM and draw no warning.
    put("outside.toml",
        "[[entry]]\naddr = \"00:8000\"\nname = \"reset\"\n"
        "[[entry]]\naddr = \"00:2100\"\nname = \"ppu\"\n"
        "[[entry]]\naddr = \"7F:8000\"\n"
        "[[entry]]\naddr = \"01:8000\"\nname = \"past\"\n"
        "[[entry]]\naddr = \"3F:8010\"\n"
        "[[entry]]\naddr = \"00:FFFF\"\nname = \"vectors\"\n"
        "[[table]]\nkind = \"indirect\"\nsite = \"7E:1000\"\nat = \"00:9000\"\ncount = 1\nname = \"ram\"\n"
        "[[table]]\nkind = \"indirect\"\nsite = \"00:8000\"\nat = \"00:1000\"\ncount = 1\n"
        "[[table]]\nkind = \"indirect\"\nsite = \"00:8030\"\nat = \"3F:9000\"\ncount = 1\n"
        "[[table]]\nkind = \"split\"\nsite = \"00:8100\"\nlo = \"00:9000\"\nhi = \"00:0100\"\nbank = \"00:0200\"\n"
        "count = 1\n"
        "[[inline_helper]]\naddr = \"00:0200\"\nname = \"helper\"\n"
        "[[inline_helper]]\naddr = \"00:9000\"\n");
    // The warnings in the order printed: entries in file order, then tables whose pointers lie
    // outside, then the table whose site does, then the helper. The split table is named once, by
    // its hi array at 00:0100, although its bank array at 00:0200 is outside too. 01:8000 and
    // 3F:8010 lie past the image and are read from the mirror.
    const std::string warnings =
        "warning: entry \"ppu\" at 00:2100 is not in the ROM (below 8000, where RAM and I/O are mapped): no code is "
        "read there\n"
        "warning: entry at 7F:8000 is not in the ROM (in WRAM): no code is read there\n"
        "warning: entry \"past\" at 01:8000 is past the end of the 32768-byte image, which repeats there: its code "
        "is read at 00:8000\n"
        "warning: entry at 3F:8010 is past the end of the 32768-byte image, which repeats there: its code is read at "
        "00:8010\n"
        "warning: entry \"vectors\" at 00:FFFF is too near the end of its bank for its instruction (BRK takes 2 "
        "bytes): no code is read there\n"
        "warning: the pointers of table 00:8000 at 00:1000 are not in the ROM (below 8000, where RAM and I/O are "
        "mapped): no target is read there\n"
        "warning: the pointers of table 00:8030 at 3F:9000 are past the end of the 32768-byte image, which repeats "
        "there: they are read at 00:9000\n"
        "warning: the pointers of table 00:8100 at 00:0100 are not in the ROM (below 8000, where RAM and I/O are "
        "mapped): no target is read there\n"
        "warning: the site of table \"ram\" at 7E:1000 is not in the ROM (in WRAM): no code is read there\n"
        "warning: inline helper \"helper\" at 00:0200 is not in the ROM (below 8000, where RAM and I/O are mapped): "
        "no code is read there\n";
    // All three analysing commands print the same warnings; codegen needs --all and -o here to
    // write a whole output.
    for (const char* command : {"discover", "graph", "codegen"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> rest{"--config", "outside.toml"};
        if (std::string_view(command) == "codegen") rest = {"--config", "outside.toml", "--all", "-o", dir_.file("out")};
        Outcome r = ostrel(command, "overlap.sfc", rest);
        EXPECT_EQ(r.code, 0) << r.err;
        // Only the start of stderr is compared, since each command prints its own summary after
        // the warnings.
        EXPECT_EQ(r.err.substr(0, warnings.size()), warnings);
        EXPECT_EQ(r.err.find("warning: entry \"reset\""), std::string::npos);
    }
    // As the warnings say, the code of the mirrored banks is read and made C.
    EXPECT_TRUE(std::filesystem::exists(dir_.file(path::join("out", "rom_01.c"))));
    // rom_01.c and rom_3F.c are the files of banks 01 and 3F, whose entries were read from the
    // mirror.
    EXPECT_TRUE(std::filesystem::exists(dir_.file(path::join("out", "rom_3F.c"))));
}

TEST_F(Listings, Graph) {
    struct Case {
        std::string rom;
        std::vector<std::string> rest;
        int code;
        std::string out, err;
    };
    // shared.toml's first root is in WRAM.
    const std::string outside = "warning: entry at 7E:0000 is not in the ROM (in WRAM): no code is read there\n";
    // Without an address, graph prints a summary of the whole call graph. With one, it prints the
    // function holding that address, with its blocks, their successors and edge kinds. A block
    // ending in BRK, as at 00:8052, prints nothing after the arrow.
    const Case cases[] = {
        {"overlap.sfc", {}, 0,
         "functions:   2\n"
         "blocks:      6\n"
         "instrs:      7\n"
         "tail calls:  0\n"
         "M/X conflicts: 0 addresses reached with different register widths\n"
         "diagnostics: 0 missing targets, 0 shared blocks\n",
         ""},
        // 00:8005 follows the call in the block of 00:8002, although the
        // block of 00:8004 starts between them.
        {"overlap.sfc", {"8005"}, 0,
         "function 00:8000: 5 blocks, 1 returns\n"
         "  calls:      00:8010\n"
         "  block 00:8000..00:8000  -> 00:8002 (Fall), 00:8004 (Branch)\n"
         "  block 00:8002..00:8005  -> 00:8020 (Jump)\n"
         "  block 00:8004..00:8004  -> 00:8052 (Jump)\n"
         "  block 00:8020..00:8020  -> return\n"
         "  block 00:8052..00:8052  -> \n",
         ""},
        {"overlap.sfc", {"00:8010"}, 0,
         "function 00:8010: 1 blocks, 1 returns\n"
         "  block 00:8010..00:8010  -> return\n",
         ""},
        // An operand byte, an address outside ROM, and a bad address.
        {"overlap.sfc", {"8003"}, 1, "", "00:8003 is not in any function\n"},
        {"overlap.sfc", {"7E:0000"}, 1, "", "7E:0000 is not in any function\n"},
        {"overlap.sfc", {"zz"}, 1, "", "bad address: \"zz\"\n"},
        {"shared.sfc", {"--config", "shared.toml"}, 0,
         "functions:   2\n"
         "blocks:      5\n"
         "instrs:      5\n"
         "tail calls:  1\n"
         "M/X conflicts: 3 addresses reached with different register widths\n"
         "diagnostics: 2 missing targets, 1 shared blocks\n"
         "  missing target 7E:0000 from block 7E:0000\n"
         "  missing target 00:4000 from block 00:8100\n"
         "  block 00:8100 owned by 00:8000 is also reachable from 00:8010\n",
         outside},
        {"shared.sfc", {"--config", "shared.toml", "8012"}, 0,
         "function 00:8010: 3 blocks, 0 returns\n"
         "  tail calls: 00:8000\n"
         "  block 00:8010..00:8010  -> 00:8012 (Fall), 00:8015 (Branch)\n"
         "  block 00:8012..00:8012  -> 00:8100 (Jump)\n"
         "  block 00:8015..00:8015  -> 00:8000 (Jump)\n",
         outside},
        {"shared.sfc", {"8100", "--config", "shared.toml"}, 0,
         "function 00:8000: 2 blocks, 0 returns\n"
         "  block 00:8000..00:8000  -> 00:8100 (Jump)\n"
         "  block 00:8100..00:8100  -> \n",
         outside},
        // The address picks a function to show: it is no root.
        {"shared.sfc", {"8010"}, 1, "", "00:8010 is not in any function\n"},
    };
    // Each case compares stdout and stderr in full; every case given shared.toml starts stderr
    // with the WRAM warning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rom + " " + quote_list(c.rest));
        Outcome r = ostrel("graph", c.rom, c.rest);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(Listings, Helpers) {
    EXPECT_EQ(main::addr_list({}), "");
    // addr_list sorts by the full 24-bit value before printing bank:address pairs, so 7E:0000
    // comes last though it is given first.
    EXPECT_EQ(main::addr_list({0x7E0000, 0x008000, 0x00FFFF}), "00:8000, 00:FFFF, 7E:0000");
    // root_addrs keeps the order and the duplicates of the roots, dropping only their width flags.
    EXPECT_EQ(main::root_addrs({{0x018000, Flags{false, true}}, {0x008000, Flags::RESET}, {0x018000, Flags::RESET}}),
              (std::vector<std::uint32_t>{0x018000, 0x008000, 0x018000}));
}

// The codegen command, run in a folder of its own so that relative outputs
// land there.
class Codegen : public ::testing::Test {
protected:
    // The working folder becomes the test's folder, so outputs named with relative paths such as
    // out and f.c are written there.
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        // 8000 calls 8010, which calls 8020.
        write("chain.sfc", test::RomBuilder()
                               .at(0x00FFFC, {0x00, 0x80})
                               .at(0x008000, {0x20, 0x10, 0x80, 0x60})
                               .at(0x008010, {0x20, 0x20, 0x80, 0x60})
                               .at(0x008020, {0x60}));
        // 8010 reaches two immediates with both M widths; 8030 calls code
        // in RAM.
        write("stubs.sfc", test::RomBuilder()
                               .at(0x00FFFC, {0x00, 0x80})
                               .at(0x008000, {0x20, 0x10, 0x80, 0x20, 0x30, 0x80, 0x60})
                               .at(0x008010, {0xF0, 0x02, 0xC2, 0x20, 0xA9, 0x12, 0xEA, 0xA9, 0x34, 0xEA, 0x60})
                               .at(0x008030, {0x22, 0x00, 0x10, 0x7E, 0x60}));
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    static void write(const std::string& name, const test::RomBuilder& b) { test::write_bytes(name, b.image()); }
    static void put(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    // Reads a whole file as bytes, with no line-feed translation, so it can be compared with
    // stdout and the runtime header exactly.
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the working folder, sorted, used to check that a command wrote nothing.
    static std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(".")) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Runs codegen with the given arguments, the first of which is the ROM.
    static Outcome codegen(std::vector<std::string> rest) {
        main::Args args{"ostrel", "codegen"};
        args.insert(args.end(), rest.begin(), rest.end());
        return run(args);
    }

    test::TempDir dir_;
    std::filesystem::path old_;
};

// With an address and no -o, codegen prints the C of that function to stdout.
TEST_F(Codegen, OneFunctionPrinted) {
    const Outcome r = codegen({"chain.sfc", "8000"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("/* Generated by ostrel from the ROM: do not commit or distribute. */\n"));
    // At the default depth the direct callee 00:8010 is defined, while its own callee 00:8020 is
    // only declared.
    EXPECT_NE(r.out.find("\nvoid f_00_8010(Cpu *c) {\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nvoid f_00_8020(Cpu *c);\n"), std::string::npos);
    EXPECT_EQ(r.out.find("\nvoid f_00_8020(Cpu *c) {\n"), std::string::npos);
    // The output ends with exactly one line feed, never a blank line.
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_NE(r.out.substr(r.out.size() - 2), "\n\n");
    // "-o" without a value prints the same; nothing is written.
    EXPECT_EQ(codegen({"chain.sfc", "00:8000", "-o"}).out, r.out);
    // Only the two ROMs are in the folder, so the -o case above wrote no file.
    EXPECT_EQ(entries(), (std::vector<std::string>{"chain.sfc", "stubs.sfc"}));

    // Depth 0 gives the function alone; +2, whose leading plus parse_count accepts, reaches
    // 00:8020 two calls down.
    const Outcome alone = codegen({"chain.sfc", "8000", "--depth", "0"});
    EXPECT_EQ(alone.code, 0);
    EXPECT_EQ(alone.out.find("void f_00_8010(Cpu *c) {"), std::string::npos);
    const Outcome deep = codegen({"chain.sfc", "8000", "--depth", "+2"});
    EXPECT_NE(deep.out.find("void f_00_8020(Cpu *c) {"), std::string::npos);
    // A callee that cannot be translated is left out; asked for, it fails.
    const Outcome caller = codegen({"stubs.sfc", "8000"});
    EXPECT_EQ(caller.code, 0) << caller.err;
    EXPECT_EQ(caller.out.find("void f_00_8010(Cpu *c) {"), std::string::npos);
    // Asked for directly, 00:8010 fails with one line for each address reached with two width
    // pairs; the pairs differ only in M.
    EXPECT_EQ(codegen({"stubs.sfc", "8010"}).err,
              "00:8014 is reached with different register widths (M=16 X=8 / M=8 X=8)\n"
              "00:8017 is reached with different register widths (M=16 X=8 / M=8 X=8)\n");
}

// With -o, the C goes to the file, snes_rt.h goes next to it, and stderr names both.
TEST_F(Codegen, OneFunctionWritten) {
    const Outcome r = codegen({"chain.sfc", "8000", "-o", path::join("out", "f.c")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fmt::format("wrote {} and {}\n", path::join("out", "f.c"), path::join("out", "snes_rt.h")));
    // The written file is byte for byte what the printing form sends to stdout.
    EXPECT_EQ(read(path::join("out", "f.c")), codegen({"chain.sfc", "8000"}).out);
    EXPECT_EQ(read(path::join("out", "snes_rt.h")), generate::RUNTIME_HEADER);

    const Outcome here = codegen({"chain.sfc", "8000", "-o", "f.c"});
    ASSERT_EQ(here.code, 0) << here.err;
    // A bare file name has the working folder as its parent, so the header path is printed as .
    // joined with snes_rt.h by the platform separator.
    EXPECT_EQ(here.err, fmt::format("wrote f.c and {}\n", path::join(".", "snes_rt.h")));
    EXPECT_EQ(read("snes_rt.h"), generate::RUNTIME_HEADER);

    // A folder where the C file goes: no header is written.
    std::filesystem::create_directories(path::join("busy", "f.c"));
    // busy/f.c is a folder, so writing the C file fails, and the message begins with its path.
    const Outcome busy = codegen({"chain.sfc", "8000", "-o", path::join("busy", "f.c")});
    EXPECT_EQ(busy.code, 1);
    EXPECT_TRUE(busy.err.starts_with(path::join("busy", "f.c") + ": ")) << busy.err;
    // The header is not written when the C file cannot be.
    EXPECT_FALSE(std::filesystem::exists(path::join("busy", "snes_rt.h")));
}

TEST_F(Codegen, Errors) {
    // addr is a number where a string is expected.
    put("broken.toml", "[[entry]]\naddr = 5\n");
    // 00:8001 lies in chain.sfc's code but is not where a function begins.
    put("hooked.toml", "[[hook]]\naddr = \"00:8001\"\nkind = \"before\"\ncall = \"h\"\n");
    put("sram.toml", "[[hook]]\naddr = \"00:8000\"\nkind = \"before\"\ncall = \"sram\"\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Every case fails with exit code 1 and nothing on stdout, and stderr is compared whole.
    // --depth takes 2 as its value, so no address remains and the usage is printed. With --all, a
    // missing -o is reported before the bad depth is looked at.
    const std::vector<Case> cases = {
        {{"chain.sfc"}, USAGE_LINE},
        {{"chain.sfc", "--depth", "2"}, USAGE_LINE},
        {{"chain.sfc", "8000", "--depth", "-1"}, "bad depth: -1\n"},
        {{"chain.sfc", "8000", "--depth", "x"}, "bad depth: x\n"},
        {{"chain.sfc", "zz"}, "bad address: \"zz\"\n"},
        {{"chain.sfc", "8001"}, "00:8001 is not the entry of a function\n"},
        {{"chain.sfc", "7E:0000"}, "7E:0000 is not the entry of a function\n"},
        {{"chain.sfc", "8000", "--config", "hooked.toml"}, "hook `h`: 00:8001 is not the entry of a function\n"},
        {{"chain.sfc", "--all", "--config", "hooked.toml", "-o", "out"},
         "hook `h`: 00:8001 is not the entry of a function\n"},
        // A hook named after a variable of the runtime, which the build would
        // find declared twice.
        {{"chain.sfc", "--all", "--config", "sram.toml", "-o", "out"},
         "sram.toml: TOML parse error at line 4, column 8\n  |\n4 | call = \"sram\"\n  |        ^^^^^^\n"
         "hook at 00:8000: call `sram` is a name of the runtime or the player, which the game is built with\n\n"},
        {{"chain.sfc", "--all"}, "codegen --all needs -o <dir>\n"},
        {{"chain.sfc", "--all", "8000", "--depth", "x", "--m16"}, "codegen --all needs -o <dir>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quote_list(c.args));
        const Outcome r = codegen(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // A broken configuration is reported before a missing address.
    const Outcome broken = codegen({"chain.sfc", "--config", "broken.toml"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_NE(broken.err, USAGE_LINE);
    EXPECT_TRUE(broken.err.starts_with("broken.toml")) << broken.err;
    // None of the cases that named -o out left an out folder behind.
    EXPECT_FALSE(std::filesystem::exists("out"));
}

TEST_F(Codegen, WholeRomSummary) {
    // With --all, the address and the bad depth are not used, so this run succeeds.
    const Outcome clean = codegen({"chain.sfc", "--all", "8000", "--depth", "x", "-o", "all"});
    ASSERT_EQ(clean.code, 0) << clean.err;
    EXPECT_EQ(clean.out, "");
    // The line count reported equals the lines of snes_funcs.h and rom_00.c together, and 21 files
    // are written in all.
    const std::size_t lines =
        generate::count_lines(read(path::join("all", "snes_funcs.h"))) + generate::count_lines(read(path::join("all", "rom_00.c")));
    EXPECT_EQ(clean.err, fmt::format("functions: 3 (3 generated, 0 stubs)\nwrote {} lines of C in 21 files to all\n", lines));

    // A stub's message of two lines shows its first; the call into RAM is
    // named, with what it means for the build.
    const Outcome r = codegen({"stubs.sfc", "--all", "-o", "st"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::size_t st_lines =
        generate::count_lines(read(path::join("st", "snes_funcs.h"))) + generate::count_lines(read(path::join("st", "rom_00.c")));
    EXPECT_EQ(r.err, fmt::format("functions: 3 (2 generated, 1 stubs)\n"
                                 "  1 stubs: register widths in conflict\n"
                                 "  stub 00:8010: 00:8014 is reached with different register widths (M=16 X=8 / M=8 X=8)\n"
                                 "warning: 7E:1000 is called but is not decoded code, so nothing defines f_7E_1000\n"
                                 "wrote {} lines of C in 21 files to st\n",
                                 st_lines));
    // The stubbed function's body calls rt_unsupported with its 24-bit address.
    EXPECT_NE(read(path::join("st", "rom_00.c")).find("    rt_unsupported(c, 0x008010);\n"), std::string::npos);
}

TEST_F(Codegen, WholeRomOverAnEarlierOutput) {
    std::filesystem::create_directories("out");
    // Bank files from an earlier run for banks this image does not have; ROM_7E.C has an
    // upper-case name.
    put(path::join("out", "rom_05.c"), "old bank\n");
    put(path::join("out", "ROM_7E.C"), "old bank\n");
    put(path::join("out", "rom_00.c"), "replaced\n");
    // Not of the rom_ form, so it is never named.
    put(path::join("out", "room_01.c"), "not a bank file\n");
    // A folder with a bank file's name is passed over.
    std::filesystem::create_directories(path::join("out", "rom_06.c"));
    const Outcome r = codegen({"chain.sfc", "--all", "-o", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto warning = [](const std::string& name) {
        return fmt::format("warning: {} is not part of this output and will be compiled by build_play.bat\n",
                           path::join("out", name));
    };
    // The warnings come just before the wrote line, ROM_7E.C ahead of rom_05.c.
    EXPECT_NE(r.err.find(fmt::format("\n{}{}wrote ", warning("ROM_7E.C"), warning("rom_05.c"))), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("room_01"), std::string::npos);
    EXPECT_EQ(r.err.find("rom_06"), std::string::npos);
    EXPECT_EQ(read(path::join("out", "rom_05.c")), "old bank\n");
    // The old rom_05.c is kept as it was, while rom_00.c, this image's own bank, is overwritten.
    EXPECT_NE(read(path::join("out", "rom_00.c")), "replaced\n");

    // A folder that cannot be made, with the cause of the step that failed.
    put("file", "x");
    // file is a regular file, so the folder file/out cannot be made beneath it; the error gives
    // the path and the platform's text for that case.
    const Outcome bad = codegen({"chain.sfc", "--all", "-o", path::join("file", "out")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, path::join("file", "out") + ": " + test::UNDER_A_FILE_TEXT + "\n");
}

// The game's C files of an earlier output that its profile no longer has
// are compiled with every later build (game/*.c), so they are named as the
// left-over banks are.
TEST_F(Codegen, WholeRomOverAnEarlierProfile) {
    // The game's C files are placed in the chain folder next to chain.toml; a whole-ROM run copies
    // them into out/game.
    std::filesystem::create_directories("chain");
    // The profile's crc32 is that of chain.sfc, so the profile matches it.
    put("chain.toml", "[game]\nid = \"chain\"\nname = \"Chain\"\ncrc32 = \"" +
                          fmt::format("{:08X}", Rom::load("chain.sfc")->crc32()) + "\"\n");
    for (const char* name : {"kept.c", "gone.c", "gone.h"}) put(path::join("chain", name), "/* C of the game */\n");
    ASSERT_EQ(codegen({"chain.sfc", "--all", "-o", "out", "--game", "chain.toml"}).code, 0);
    const std::string game = path::join("out", "game");
    EXPECT_EQ(read(path::join(game, "gone.c")), "/* C of the game */\n");

    // The profile loses a C file; the build script would match OLD.C too.
    for (const char* name : {"gone.c", "gone.h"}) std::filesystem::remove(path::join("chain", name));
    // OLD.C, notes.txt and the dir.c folder are placed by hand; of these, only OLD.C is named
    // later.
    put(path::join(game, "OLD.C"), "/* by hand */\n");
    put(path::join(game, "notes.txt"), "not C\n");
    std::filesystem::create_directories(path::join(game, "dir.c"));
    const Outcome r = codegen({"chain.sfc", "--all", "-o", "out", "--game", "chain.toml"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto warning = [&](const std::string& name) {
        return fmt::format("warning: {} is not part of this output and will be compiled by build_play.bat\n",
                           path::join(game, name));
    };
    // OLD.C and gone.c are named; gone.h, notes.txt, the dir.c folder and kept.c, which the
    // profile still has, are not.
    EXPECT_NE(r.err.find(fmt::format("\n{}{}wrote ", warning("OLD.C"), warning("gone.c"))), std::string::npos) << r.err;
    // Four lines in all: the functions summary, these two warnings and the wrote line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;
}

// port_args gives the port's arguments or nothing. A program whose file stem is vannic gets every
// argument after the program path, port included. Otherwise an exact port as the first argument
// gives the arguments after it.
TEST(Entry, RoleSwitch) {
    struct Case {
        main::Args args;
        std::optional<main::Args> port;  // nothing: the recompiler role
    };
    const Case cases[] = {
        {{"C:/games/VANNIC.exe", "a.sfc"}, main::Args{"a.sfc"}},
        {{"vannic"}, main::Args{}},
        {{"/opt/vannic", "port", "a.sfc"}, main::Args{"port", "a.sfc"}},
        {{"ostrel", "port", "a.sfc"}, main::Args{"a.sfc"}},
        {{"ostrel", "port"}, main::Args{}},
        {{"ostrel", "info", "a.sfc"}, std::nullopt},
        {{"ostrel", "PORT", "a.sfc"}, std::nullopt},
        {{"vannic (2).exe", "a.sfc"}, std::nullopt},
        {{"ostrel"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(quote_list(c.args));
        EXPECT_EQ(main::port_args(c.args), c.port);
    }
}

// A port-named program prints the port usage on stdout with exit code 0 for --help; an unknown
// port option prints it on stderr with exit code 1.
TEST(Entry, PortNamedExecutableReachesThePortRole) {
    Outcome r = run({"/usr/local/bin/vannic", "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string(port::USAGE) + "\n");
    r = run({"ostrel", "port", "--fast"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, std::string(port::USAGE) + "\n");
}

TEST(Entry, ExitCodeClamp) {
    // Results outside 0 to 255, negative or above, all become 255, while values in range pass
    // unchanged: 3 stays 3, and 300 becomes 255.
    const std::pair<int, int> cases[] = {{-3, 255}, {-1073741819, 255}, {-1, 255}, {0, 0},
                                         {3, 3},    {7, 7},             {255, 255}, {300, 255}};
    for (const auto& [result, code] : cases) EXPECT_EQ(main::exit_code(result), code) << result;
}

// is_port_mode compares the file stem of the program path with vannic, ignoring case. The
// extension is dropped and a trailing separator is passed over. A leading dot, any extra text,
// non-ASCII letters or invalid UTF-8 make it false.
TEST(IsPortMode, FileStemOfTheProgramPath) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"vannic", true},
        {"VANNIC.EXE", true},
        {"/usr/bin/Vannic", true},
        {"dir/vannic.tar.gz", false},  // stem "vannic.tar"
        {"vannic (2).exe", false},
        {".vannic", false},
        {"ostrel", false},
        {"vannic/", true},
        {"", false},
        {std::nullopt, false},
        {"/", false},
        {"v\xc3\xa1nnic", false},
        {"VANNIC\xff", false},
    };
    for (const auto& [argv0, want] : cases) {
        SCOPED_TRACE(argv0 ? *argv0 : "(none)");
        // A missing program path is passed as nullopt and means the recompiler role.
        EXPECT_EQ(main::is_port_mode(argv0 ? std::optional<std::string_view>(*argv0) : std::nullopt), want);
    }
#ifdef _WIN32
    // As Windows gives the program path: either separator, a drive in front.
    const std::pair<std::string_view, bool> windows_cases[] = {
        {"C:\\Program Files\\Vannic\\VANNIC.EXE", true},
        {"C:/games/vannic.exe", true},
        {"C:vannic.exe", true},
        {"\\\\server\\share\\vannic", true},
        {"C:\\vannic\\ostrel.exe", false},
        {"C:\\", false},
    };
    // On Windows, backslashes, drive prefixes and share paths also come before the stem.
    for (const auto& [argv0, want] : windows_cases) EXPECT_EQ(main::is_port_mode(argv0), want) << argv0;
#endif
}

// option_value returns the argument after the first occurrence of an option, whatever that
// argument looks like; when the option is last, there is none.
TEST(Options, LookupFlagsAndPositionals) {
    main::Args args{"ostrel", "disasm", "rom.sfc", "--config", "-o", "8000", "--m16",
                    "-x", "", "--depth", "--foo", "5", "--game"};
    EXPECT_EQ(main::option_value(args, "--config"), "-o");
    EXPECT_EQ(main::option_value(args, "--depth"), "--foo");
    EXPECT_EQ(main::option_value(args, "--game"), std::nullopt);  // last argument
    EXPECT_EQ(main::option_value(args, "--nothing"), std::nullopt);
    EXPECT_EQ(main::option_value({"p", "-o", "a", "-o", "b"}, "-o"), "a");
    EXPECT_TRUE(main::has_flag(args, "--m16"));
    EXPECT_FALSE(main::has_flag(args, "--x16"));
    // The flags hold the processor's status bits, where set means 8-bit, so --m16 clears m and
    // leaves x set.
    Flags f = main::width_flags(args);
    EXPECT_FALSE(f.m);
    EXPECT_TRUE(f.x);
    EXPECT_EQ(main::width_flags({"p", "--x16"}), (Flags{true, false}));
    // "--config" takes "-o" as its value; "--depth" takes "--foo".
    EXPECT_EQ(main::positional_args(args), (std::vector<std::string>{"8000", "-x", "", "5"}));
    // The first three arguments (program, command, ROM) are never positional. A lone - is kept,
    // while --, --all, and -o together with its value are dropped.
    EXPECT_EQ(main::positional_args({"p", "c", "r", "a", "-", "--", "--all", "-o"}),
              (std::vector<std::string>{"a", "-"}));  // "--" is a flag too
}

// Only decimal digits with at most one leading plus are accepted, up to 18446744073709551615; one
// more overflows and is rejected, as are signs, spaces, hex and trailing text.
TEST(Options, ParseCount) {
    const std::pair<std::string, std::optional<std::size_t>> cases[] = {
        {"0", 0},
        {"5", 5},
        {"+5", 5},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"5x", std::nullopt},
        {" 5", std::nullopt},
        {"++5", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        auto r = main::parse_count(text);
        if (want) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_EQ(*r, *want);
        } else {
            ASSERT_FALSE(r.ok());
            // Every rejection names the text as given after bad count:.
            EXPECT_EQ(r.error(), "bad count: " + text);
        }
    }
}

// path_error joins the path, the system message and the error number; bytes of the path that are
// not UTF-8, such as \xff, become U+FFFD.
TEST(PathError, Form) {
    platform::IoError e{13, "Permission denied"};
    EXPECT_EQ(main::path_error("out/x.c", e), "out/x.c: Permission denied (os error 13)");
    EXPECT_EQ(main::path_error("bad\xff", e), "bad\ufffd: Permission denied (os error 13)");
}

}  // namespace
}  // namespace ostrel
