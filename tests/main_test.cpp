// The program's entry and the recompiler's command line, run in process.
#include "main.hpp"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "run_command.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

using test::Outcome;
using test::run;
using test::write_bytes;

const std::string USAGE_LINE = std::string(main::USAGE) + "\n";

TEST(Usage, TextAndErrorPath) {
    // 21 lines, the last without a line feed.
    EXPECT_EQ(std::count(main::USAGE.begin(), main::USAGE.end(), '\n'), 20);
    EXPECT_EQ(main::USAGE.substr(0, 7), "usage:\n");
    EXPECT_NE(main::USAGE.back(), '\n');
    for (auto args : {main::Args{"ostrel"}, main::Args{"ostrel", "info"}, main::Args{}}) {
        Outcome r = run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, USAGE_LINE);
    }
}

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

TEST(Info, DemoRom) {
    Outcome r = run({"ostrel", "info", OSTREL_DEMO_ROM, "--foo", "-x"});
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
              "nmi:         00:8033 (native)  00:8041 (emu)\n"
              "irq:         00:8041 (native)  00:8041 (emu)\n");
}

TEST(Info, CopierHeaderAndSizes) {
    test::TempDir dir;
    auto image = test::pattern_image(0x8200);
    for (std::size_t i = 0; i < 21; ++i) image[0x200 + 0x7FC0 + i] = ' ';
    image[0x200 + 0x7FC0] = 'Z';
    image[0x200 + 0x7FDB] = 12;
    write_bytes(dir.file("headed.smc"), image);
    Outcome r = run({"ostrel", "info", dir.file("headed.smc")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("size:        32768 bytes (copier header stripped)\n"), std::string::npos);
    EXPECT_NE(r.out.find("\ntitle:       Z\n"), std::string::npos);
    EXPECT_NE(r.out.find("version: 12\n"), std::string::npos);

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
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        std::filesystem::create_directories("games");
        auto rom = Rom::load(OSTREL_DEMO_ROM);
        ASSERT_TRUE(rom.ok());
        crc_ = rom->crc32();
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    std::string profile(const std::string& name, const std::string& extra = "") const {
        return fmt::format("[game]\nid = \"demo\"\nname = \"{}\"\ncrc32 = \"{:08X}\"\n{}", name, crc_, extra);
    }
    static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    test::TempDir dir_;
    std::filesystem::path old_;
    std::uint32_t crc_ = 0;
};

TEST_F(CommandProfilesTest, InfoNamesTheGame) {
    put("games/demo.toml", profile("Demo From Folder"));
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
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err.rfind("games/broken.toml: TOML parse error", 0), 0u) << broken.err;
    auto missing = run({"ostrel", "info", OSTREL_DEMO_ROM, "--game", "nope.toml"});
    EXPECT_EQ(missing.err, "cannot read nope.toml: " + test::NOT_FOUND_TEXT + "\n");
}

TEST_F(CommandProfilesTest, UnknownDumpAndDuplicates) {
    auto r = run({"ostrel", "info", OSTREL_DEMO_ROM});
    EXPECT_NE(r.out.find("\nidentified:  unknown dump\n"), std::string::npos);
    put("games/a.toml", profile("A"));
    put("games/b.toml", profile("B"));
    auto dup = run({"ostrel", "info", OSTREL_DEMO_ROM});
    EXPECT_EQ(dup.code, 1);
    EXPECT_EQ(dup.err, fmt::format("{} and {} are both for CRC32 {:08X}\n", path::join("games", "a.toml"),
                                   path::join("games", "b.toml"), crc_));
}

TEST_F(CommandProfilesTest, ConfigOfAnAnalysingCommand) {
    put("games/demo.toml", profile("Demo", "[[entry]]\naddr = \"00:8033\"\n"));
    put("bare.toml", "[[entry]]\naddr = \"00:8041\"\n");
    put("latin1.toml", "# caf\xe9\n");
    put("bad.toml", "[[entry]]\naddr = \"zz\"\n");
    auto entry_of = [](const Result<config::Config>& c) {
        EXPECT_TRUE(c.ok()) << c.error();
        return c.ok() && c->entries.size() == 1 ? c->entries[0].addr : 0xFFFFFFFFu;
    };
    struct Case {
        main::Args args;
        std::uint32_t entry;  // 0 for the empty configuration
        std::string error;
    };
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
        auto profiles = main::load_command_profiles(c.args, crc_, con);
        ASSERT_TRUE(profiles.ok()) << profiles.error();
        auto config = main::load_config(profiles->config_path, profiles->matched());
        if (!c.error.empty()) {
            ASSERT_FALSE(config.ok());
            EXPECT_EQ(config.error().substr(0, c.error.size()), c.error);
            continue;
        }
        EXPECT_EQ(entry_of(config), c.entry);
    }
    std::filesystem::remove("games/demo.toml");
    BufferConsole con;
    auto none = main::load_command_profiles({"ostrel", "discover", OSTREL_DEMO_ROM}, crc_, con);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->matched(), nullptr);
    EXPECT_EQ(main::load_config(none->config_path, nullptr).value(), config::Config{});
}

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

TEST(Entry, PortNamedExecutableReachesThePortRole) {
    Outcome r = run({"/usr/local/bin/vannic", "a.sfc"});
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("port role"), std::string::npos) << r.err;
}

TEST(Entry, ExitCodeClamp) {
    EXPECT_EQ(main::exit_code(-3), 0);
    EXPECT_EQ(main::exit_code(0), 0);
    EXPECT_EQ(main::exit_code(7), 7);
    EXPECT_EQ(main::exit_code(255), 255);
    EXPECT_EQ(main::exit_code(300), 255);
}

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
    for (const auto& [argv0, want] : windows_cases) EXPECT_EQ(main::is_port_mode(argv0), want) << argv0;
#endif
}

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
    Flags f = main::width_flags(args);
    EXPECT_FALSE(f.m);
    EXPECT_TRUE(f.x);
    EXPECT_EQ(main::width_flags({"p", "--x16"}), (Flags{true, false}));
    // "--config" takes "-o" as its value; "--depth" takes "--foo".
    EXPECT_EQ(main::positional_args(args), (std::vector<std::string>{"8000", "-x", "", "5"}));
    EXPECT_EQ(main::positional_args({"p", "c", "r", "a", "-", "--", "--all", "-o"}),
              (std::vector<std::string>{"a", "-"}));  // "--" is a flag too
}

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
            EXPECT_EQ(r.error(), "bad count: " + text);
        }
    }
}

TEST(PathError, Form) {
    platform::IoError e{13, "Permission denied"};
    EXPECT_EQ(main::path_error("out/x.c", e), "out/x.c: Permission denied (os error 13)");
    EXPECT_EQ(main::path_error("bad\xff", e), "bad\ufffd: Permission denied (os error 13)");
}

}  // namespace
}  // namespace ostrel
