// The ROM-bytes scanner: the index and the search against a brute-force
// reference, pieces and chunk borders, the folder walk and the scan command.
#include "port.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "main.hpp"
#include "platform/platform.hpp"
#include "run_command.hpp"
#include "support.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace ostrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// ---- the reference: the definitions, computed the slow way ----

bool ref_varied(const std::uint8_t* w) {
    bool seen[256] = {};
    int distinct = 0;
    for (std::size_t j = 0; j < 32; ++j)
        if (!seen[w[j]]) seen[w[j]] = true, ++distinct;
    if (distinct < 8) return false;
    for (std::size_t s : {1, 2, 4}) {
        int changes = 0;
        for (std::size_t j = 2 * s; j < 32; ++j)
            changes += static_cast<std::uint8_t>(w[j] - w[j - s]) != static_cast<std::uint8_t>(w[j - s] - w[j - 2 * s]);
        if (changes < 3) return false;
    }
    return true;
}

// The first varied window of `buf` that occurs in the ROM, with the lowest
// ROM offset of the same bytes.
std::optional<port::WindowHit> ref_find(const Bytes& rom, const Bytes& buf) {
    std::map<std::string, std::size_t> lowest;
    for (std::size_t r = 0; r + 32 <= rom.size(); ++r)
        lowest.emplace(std::string(rom.begin() + static_cast<long>(r), rom.begin() + static_cast<long>(r + 32)), r);
    for (std::size_t s = 0; s + 32 <= buf.size(); ++s) {
        if (!ref_varied(buf.data() + s)) continue;
        auto it = lowest.find(std::string(buf.begin() + static_cast<long>(s), buf.begin() + static_cast<long>(s + 32)));
        if (it != lowest.end()) return port::WindowHit{s, it->second};
    }
    return std::nullopt;
}

bool ref_hex_digit(std::uint8_t c) { return std::isxdigit(c) != 0; }

// The literal-by-literal reading of a text's two-digit hex literals.
Bytes ref_literals(const Bytes& t) {
    Bytes out;
    std::size_t p = 0;
    while (p + 3 < t.size()) {
        if (t[p] != '0' || (t[p + 1] != 'x' && t[p + 1] != 'X')) {
            ++p;
            continue;
        }
        std::uint8_t a = t[p + 2], b = t[p + 3];
        p += 4;
        if (ref_hex_digit(a) && ref_hex_digit(b) && (p == t.size() || !ref_hex_digit(t[p])))
            out.push_back(static_cast<std::uint8_t>(std::stoi(std::string{char(a), char(b)}, nullptr, 16)));
    }
    return out;
}

// ---- data ----

// Bytes of every kind the variety rules care about: random stretches, small
// alphabets (near 8 distinct values), runs, ramps and short and long periods.
Bytes mixed_bytes(std::mt19937& rng, std::size_t n) {
    Bytes out;
    while (out.size() < n) {
        std::size_t len = 1 + rng() % 48;
        std::uint8_t base = static_cast<std::uint8_t>(rng());
        switch (rng() % 7) {
        case 0:
            for (std::size_t i = 0; i < len; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
            break;
        case 1: {
            unsigned k = 2 + rng() % 12;
            for (std::size_t i = 0; i < len; ++i) out.push_back(static_cast<std::uint8_t>(base + rng() % k));
            break;
        }
        case 2: out.insert(out.end(), len, base); break;
        case 6: {
            // Straight stretches with bends: each bend is one change of step.
            std::uint8_t v = base, step = static_cast<std::uint8_t>(rng());
            for (std::size_t i = 0; i < len + 32; ++i) {
                if (rng() % 9 == 0) step = static_cast<std::uint8_t>(rng());
                out.push_back(v += step);
            }
            break;
        }
        case 5: {
            // A ramp or a short period with a few bytes changed: windows at
            // the edge of the stride rules.
            std::size_t period = 1 + rng() % 4;
            unsigned step = 1 + rng() % 9;
            std::size_t at = out.size();
            for (std::size_t i = 0; i < len + 32; ++i) out.push_back(static_cast<std::uint8_t>(base + (i % period) * 40 + i * step));
            for (unsigned k = rng() % 3; k > 0; --k) out[at + rng() % (len + 32)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            break;
        }
        case 3: {
            unsigned step = rng() % 5;
            for (std::size_t i = 0; i < len; ++i) out.push_back(static_cast<std::uint8_t>(base + i * step));
            break;
        }
        default: {
            std::size_t period = 1 + rng() % 20;
            Bytes pattern(period);
            for (auto& b : pattern) b = static_cast<std::uint8_t>(rng());
            for (std::size_t i = 0; i < len * 2; ++i) out.push_back(pattern[i % period]);
        }
        }
    }
    out.resize(n);
    return out;
}

// Copies stretches of the ROM (some shorter than a window) into the buffer.
void plant(std::mt19937& rng, const Bytes& rom, Bytes& buf, int count) {
    for (int i = 0; i < count; ++i) {
        std::size_t len = 20 + rng() % 50;
        std::size_t from = rng() % (rom.size() - len), to = rng() % (buf.size() - len);
        std::copy_n(rom.begin() + static_cast<long>(from), len, buf.begin() + static_cast<long>(to));
    }
}

// The values written as hex literals of varied spellings, with separators and
// now and then something that only looks like a literal.
Bytes as_literals(std::mt19937& rng, const Bytes& values) {
    static const char* const noise[] = {"0", "00", "0x", "0xZ1 ", "0x123 ", "x0", "0x1g ", "/* 0x", "0"};
    std::string t = "static const unsigned char data[] = {";
    for (std::uint8_t v : values) {
        t += rng() % 2 ? "0x" : "0X";
        t += rng() % 2 ? fmt::format("{:02x}", v) : fmt::format("{:02X}", v);
        t += rng() % 3 ? ", " : ",\n";
        if (rng() % 16 == 0) t += noise[rng() % std::size(noise)];
    }
    t += "};\n";
    return Bytes(t.begin(), t.end());
}

// Random piece lengths summing to n, small ones (0, 1, 31, 32) included.
std::vector<std::size_t> pieces(std::mt19937& rng, std::size_t n) {
    static const std::size_t sizes[] = {0, 1, 2, 31, 32, 33, 63, 100};
    std::vector<std::size_t> out;
    while (n > 0) {
        std::size_t len = std::min(n, rng() % 2 ? sizes[rng() % std::size(sizes)] : std::size_t{rng() % 300});
        out.push_back(len);
        n -= len;
    }
    return out;
}

std::optional<port::WindowHit> stream_find(const port::RomIndex& index, const Bytes& buf,
                                           const std::vector<std::size_t>& lens) {
    port::StreamSearch search(index);
    std::size_t at = 0;
    for (std::size_t len : lens) {
        std::copy_n(buf.begin() + static_cast<long>(at), len, search.space(len).begin());
        at += len;
        if (auto hit = search.commit(len)) return hit;
    }
    return std::nullopt;
}

Bytes stream_literals(const Bytes& text, const std::vector<std::size_t>& lens) {
    port::HexLiterals hex;
    Bytes out;
    std::size_t at = 0;
    for (std::size_t len : lens) {
        Bytes room(len / 4 + 1);
        std::size_t n = hex.feed({text.data() + at, len}, room.data());
        out.insert(out.end(), room.begin(), room.begin() + static_cast<long>(n));
        at += len;
    }
    Bytes room(1);
    out.insert(out.end(), room.begin(), room.begin() + static_cast<long>(hex.finish(room.data())));
    return out;
}

void write(const std::string& path, const Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(platform::write_file(path, bytes)) << path;
}

Bytes text_bytes(std::string_view t) { return Bytes(t.begin(), t.end()); }

Bytes slice(const Bytes& b, std::size_t from, std::size_t len) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + len));
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- the index and the search against the reference ----

TEST(RomIndex, PlantedStretchesMatchTheReference) {
    std::mt19937 rng(6);
    int hits = 0, misses = 0;
    for (int round = 0; round < 150; ++round) {
        Bytes rom = mixed_bytes(rng, 400 + rng() % 3000);
        // Some stretches of the ROM twice, so the lowest offset matters.
        plant(rng, rom, rom, 2);
        Bytes buf = mixed_bytes(rng, 100 + rng() % 1500);
        plant(rng, rom, buf, static_cast<int>(rng() % 4));
        port::RomIndex index(rom);
        std::size_t varied = 0;
        for (std::size_t r = 0; r + 32 <= rom.size(); ++r) varied += ref_varied(rom.data() + r);
        EXPECT_EQ(index.windows(), varied);
        auto want = ref_find(rom, buf);
        want ? ++hits : ++misses;
        SCOPED_TRACE(fmt::format("round {}", round));
        EXPECT_EQ(index.find(buf), want);
        EXPECT_EQ(stream_find(index, buf, pieces(rng, buf.size())), want);

        // The same bytes written as C literals, taken in pieces.
        Bytes text = as_literals(rng, buf);
        Bytes values = ref_literals(text);
        ASSERT_EQ(stream_literals(text, pieces(rng, text.size())), values);
        EXPECT_EQ(index.find(values), ref_find(rom, values));
    }
    // Both outcomes were exercised.
    EXPECT_GT(hits, 30);
    EXPECT_GT(misses, 20);
}

TEST(RomIndex, RepeatingContentAtAnyAlignment) {
    // Patterns repeating every 8 to 16 bytes hold equal 16-byte pieces, and
    // the bytes before a copy differ between the ROM and the file: the
    // choice among equal pieces must not depend on them.
    std::mt19937 rng(16);
    for (int round = 0; round < 300; ++round) {
        std::size_t period = 8 + rng() % 9;
        Bytes pattern(period);
        for (auto& b : pattern) b = static_cast<std::uint8_t>(rng());
        Bytes repeating(40 + rng() % 60);
        for (std::size_t i = 0; i < repeating.size(); ++i) repeating[i] = pattern[i % period];
        Bytes rom = concat({mixed_bytes(rng, rng() % 40), repeating, mixed_bytes(rng, rng() % 40)});
        std::size_t from = rng() % (repeating.size() - 31);
        std::size_t len = 32 + rng() % (repeating.size() - from - 31);
        Bytes buf = concat({mixed_bytes(rng, rng() % 40), slice(repeating, from, len), mixed_bytes(rng, rng() % 40)});
        SCOPED_TRACE(fmt::format("round {}", round));
        EXPECT_EQ(port::RomIndex(rom).find(buf), ref_find(rom, buf));
    }
}

TEST(RomIndex, ShortInputs) {
    std::mt19937 rng(1);
    Bytes rom(64);
    for (auto& b : rom) b = static_cast<std::uint8_t>(rng());
    EXPECT_EQ(port::RomIndex(slice(rom, 0, 31)).windows(), 0u);
    EXPECT_EQ(port::RomIndex(slice(rom, 0, 31)).find(rom), std::nullopt);
    Bytes rom32 = slice(rom, 0, 32);  // the index reads these bytes: they must outlive it
    port::RomIndex index(rom32);
    EXPECT_EQ(index.windows(), 1u);
    EXPECT_EQ(index.find(slice(rom, 0, 31)), std::nullopt);
    EXPECT_EQ(index.find(concat({Bytes{1}, slice(rom, 0, 32)})), (port::WindowHit{1, 0}));
}

TEST(RomIndex, LiteralReading) {
    struct Case {
        std::string_view text;
        Bytes values;
    } cases[] = {
        {"0x12", {0x12}},
        {"0X1f,0xAb", {0x1F, 0xAB}},
        {"0x123 0x45", {0x45}},     // three digits: nothing, reading goes on at the 3
        {"0xZ10x45", {0x45}},       // goes on after the 1
        {"0x0x12", {}},             // the second "0x" is taken as the two digits
        {"00x12", {0x12}},
        {"0x1", {}},
        {"0x12g", {0x12}},
        {"/* 0x7E */ \"0xff\"", {0x7E, 0xFF}},  // no C syntax
    };
    for (const Case& c : cases) {
        Bytes text = text_bytes(c.text);
        EXPECT_EQ(ref_literals(text), c.values) << c.text;
        for (std::size_t piece : {1, 2, 3, 5, 100}) {
            std::vector<std::size_t> lens;
            for (std::size_t at = 0; at < text.size(); at += piece) lens.push_back(std::min(piece, text.size() - at));
            EXPECT_EQ(stream_literals(text, lens), c.values) << c.text << " in pieces of " << piece;
        }
    }
}

// ---- files, folders and the walk ----

// A folder inside a TempDir, so that one test can have several.
struct SubDir {
    std::string base;
    SubDir(const test::TempDir& root, const std::string& name) : base(root.file(name)) { fs::create_directories(base); }
    std::string path() const { return base; }
    std::string file(const std::string& name) const {
        return (fs::path(base) / fs::path(name).make_preferred()).string();
    }
};

struct Fixture {
    Bytes rom;
    Fixture() {
        std::mt19937 rng(1109);
        rom.resize(0x10000);
        for (auto& b : rom) b = static_cast<std::uint8_t>(rng());
        std::fill_n(rom.begin() + 0x8000, 0x100, 0);                                   // padding
        for (int i = 0; i < 256; ++i) rom[0x9000 + i] = static_cast<std::uint8_t>(i);  // a ramp
        std::copy_n(rom.begin() + 0x3000, 40, rom.begin() + 0x500);                   // twice
    }
    // Bytes that are nowhere in the ROM.
    static Bytes filler(std::size_t n) {
        Bytes out(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>("filler text; "[i % 13]);
        return out;
    }
    Bytes literals(std::size_t from, std::size_t len, const char* prefix = "0x") const {
        std::string t;
        for (std::size_t i = 0; i < len; ++i) t += fmt::format("{}{:02X}, ", prefix, rom[from + i]);
        return text_bytes(t);
    }
};

TEST(FindRomBytes, CasesOfOneFolder) {
    Fixture f;
    struct File {
        std::string name;
        Bytes bytes;
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        std::optional<port::RomHit> hit;  // path relative to the folder
    };
    Bytes literals_of_1234 = concat({text_bytes("x[] = { 0x00, 0x01, "), f.literals(0x1234, 40), text_bytes("};\n")});
    // The 17th value written with a third digit.
    Bytes broken = concat({f.literals(0x1234, 16), text_bytes(fmt::format("0x{:02X}0, ", f.rom[0x1244])),
                           f.literals(0x1245, 23)});
    std::string lower_x;
    for (int i = 0; i < 40; ++i) lower_x += fmt::format("0X{:02x},", f.rom[0x1234 + i]);
    const Case cases[] = {
        {"40 ROM bytes at offset 100",
         {{"a.bin", concat({Fixture::filler(100), slice(f.rom, 0x1234, 40), Fixture::filler(50)})}},
         port::RomHit{"a.bin", 100, 0x1234}},
        {"the lowest ROM offset of the bytes", {{"a.bin", slice(f.rom, 0x3000, 40)}}, port::RomHit{"a.bin", 0, 0x500}},
        {"zeros that are in the ROM", {{"a.bin", Bytes(64, 0)}}, std::nullopt},
        {"a ramp that is in the ROM", {{"a.bin", slice(f.rom, 0x9000, 256)}}, std::nullopt},
        {"31 ROM bytes", {{"a.bin", slice(f.rom, 0x1234, 31)}}, std::nullopt},
        {"the ROM's first and last bytes",
         {{"a.bin", concat({slice(f.rom, 0x10000 - 32, 32), Fixture::filler(3), slice(f.rom, 0, 32)})}},
         port::RomHit{"a.bin", 0, 0x10000 - 32}},
        {"literals in a .h", {{"a.h", literals_of_1234}}, port::RomHit{"a.h", 2, 0x1234}},
        {"literals in a .c", {{"a.c", literals_of_1234}}, port::RomHit{"a.c", 2, 0x1234}},
        {"literals in a .inc", {{"a.inc", literals_of_1234}}, port::RomHit{"a.inc", 2, 0x1234}},
        {"literals in a .txt", {{"a.txt", literals_of_1234}}, std::nullopt},
        {"literals in a .C", {{"a.C", literals_of_1234}}, std::nullopt},
        {"0X1f counts", {{"a.c", text_bytes(lower_x)}}, port::RomHit{"a.c", 0, 0x1234}},
        {"0x1f0 does not", {{"a.c", broken}}, std::nullopt},
        {"a raw hit wins over an earlier literal one",
         {{"a.c", concat({f.literals(0x2000, 40), slice(f.rom, 0x1234, 40)})}},
         port::RomHit{"a.c", 40 * 6, 0x1234}},
        {"files of the folder before its sub-folders",
         {{"sub/b.bin", slice(f.rom, 0x2000, 32)}, {"a.bin", slice(f.rom, 0x1234, 32)}},
         port::RomHit{"a.bin", 0, 0x1234}},
        {"clean files", {{"a.bin", Fixture::filler(5000)}, {"sub/a.c", text_bytes("int x = 0x12;\n")}}, std::nullopt},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        for (const File& file : c.files) write(dir.file(file.name), file.bytes);
        std::optional<port::RomHit> want = c.hit;
        if (want) want->path = dir.file(want->path);
        EXPECT_EQ(port::find_rom_bytes(f.rom, dir.path()), want) << c.what;
    }
}

TEST(FindRomBytes, FilesInChunksAsWhole) {
    // Planted stretches across chunk borders of every size, raw and as
    // literals, against the reference over the whole file.
    std::mt19937 rng(32);
    Bytes rom = mixed_bytes(rng, 5000);
    port::RomIndex index(rom);
    test::TempDir dir;
    for (int round = 0; round < 12; ++round) {
        Bytes raw = mixed_bytes(rng, 3000);
        plant(rng, rom, raw, 1 + static_cast<int>(rng() % 2));
        Bytes text = as_literals(rng, raw);
        // As raw bytes, and as literals in a C file whose raw bytes do not hit.
        write(dir.file("f.bin"), raw);
        write(dir.file("f.c"), text);
        auto raw_want = ref_find(rom, raw);
        auto text_want = ref_find(rom, text);
        if (!text_want) text_want = ref_find(rom, ref_literals(text));
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{31}, std::size_t{32}, std::size_t{33},
                                  std::size_t{1000}, port::CHUNK}) {
            SCOPED_TRACE(fmt::format("round {} chunk {}", round, chunk));
            EXPECT_EQ(port::search_file(index, dir.file("f.bin"), false, chunk), raw_want);
            EXPECT_EQ(port::search_file(index, dir.file("f.c"), true, chunk), text_want);
        }
    }
}

TEST(FindRomBytes, LaterSubFoldersFirst) {
    Fixture f;
    test::TempDir dir;
    write(dir.file("one/x.bin"), slice(f.rom, 0x1234, 32));
    write(dir.file("two/x.bin"), slice(f.rom, 0x2000, 32));
    write(dir.file("three/x.bin"), slice(f.rom, 0x4000, 32));
    auto names = platform::list_dir(dir.path());
    ASSERT_TRUE(names);
    auto hit = port::find_rom_bytes(f.rom, dir.path());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->path, dir.file(names->back() + "/x.bin"));
}

// Runs the work with a time limit: a walk that never ends fails the test
// instead of hanging it.
template <class F>
auto within_seconds(int seconds, F work) {
    auto future = std::async(std::launch::async, work);
    if (future.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "the walk did not end within %d seconds\n", seconds);
        std::_Exit(1);
    }
    return future.get();
}

#ifndef _WIN32
TEST(FindRomBytes, LinkCyclesEnd) {
    Fixture f;
    test::TempDir root;
    SubDir dir(root, "tree");
    // Two links back to the top and one to a sibling: followed without
    // memory, the walk would branch without end.
    write(dir.file("a/clean.bin"), Fixture::filler(100));
    write(dir.file("b/hit.bin"), slice(f.rom, 0x1234, 40));
    fs::create_directory_symlink("..", dir.file("a/up"));
    fs::create_directory_symlink("..", dir.file("a/up2"));
    fs::create_directory_symlink("../a", dir.file("b/side"));
    auto hit = within_seconds(20, [&] { return port::find_rom_bytes(f.rom, dir.path()); });
    EXPECT_EQ(hit, (port::RomHit{dir.file("b/hit.bin"), 0, 0x1234}));
    fs::remove(dir.file("b/hit.bin"));
    EXPECT_EQ(within_seconds(20, [&] { return port::scan(f.rom, dir.path()); }), std::nullopt);

    // A link to a folder outside is followed.
    write(root.file("outside/sub/hit.bin"), slice(f.rom, 0x2000, 40));
    fs::create_directory_symlink(root.file("outside/sub"), dir.file("a/linked"));
    EXPECT_EQ(port::find_rom_bytes(f.rom, dir.path()), (port::RomHit{dir.file("a/linked/hit.bin"), 0, 0x2000}));
}

TEST(FindRomBytes, PipesAndDevicesAreNotRead) {
    Fixture f;
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe.bin").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.file("zero.c"));
    fs::create_symlink(dir.file("missing"), dir.file("dangling.bin"));
    write(dir.file("sub/hit.bin"), slice(f.rom, 0x1234, 40));
    auto hit = within_seconds(20, [&] { return port::find_rom_bytes(f.rom, dir.path()); });
    EXPECT_EQ(hit, (port::RomHit{dir.file("sub/hit.bin"), 0, 0x1234}));
    auto opened = platform::FileReader::open(dir.file("pipe.bin"));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "not a regular file");
}
#endif

// ---- the scan command ----

test::Outcome run_scan(const std::string& rom, const std::vector<std::string>& rest) {
    main::Args args{"ostrel", "scan", rom};
    args.insert(args.end(), rest.begin(), rest.end());
    return test::run(args);
}

TEST(ScanCommand, FindingsAndExitCodes) {
    Fixture f;
    test::TempDir root;
    write(root.file("game.sfc"), f.rom);
    const std::string rom = root.file("game.sfc");
    SubDir dir(root, "out");
    const std::string d = dir.path();

    test::Outcome clean = run_scan(rom, {d});
    EXPECT_EQ(clean.code, 0);
    EXPECT_EQ(clean.out + clean.err, "");

    // A folder that is not there, or not a folder, fails: a typo must not pass.
    test::Outcome missing = run_scan(rom, {dir.file("nope")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, dir.file("nope") + ": " + test::FOLDER_NOT_FOUND_TEXT + "\n");
    EXPECT_EQ(port::find_rom_bytes(f.rom, dir.file("nope")), std::nullopt);  // the port's own check
    write(dir.file("plain.txt"), Fixture::filler(10));
    test::Outcome not_folder = run_scan(rom, {dir.file("plain.txt")});
    EXPECT_EQ(not_folder.code, 1);
    EXPECT_EQ(not_folder.err, dir.file("plain.txt") + ": " + test::NOT_A_FOLDER_TEXT + "\n");

    test::Outcome no_folder = run_scan(rom, {});
    EXPECT_EQ(no_folder.code, 1);
    EXPECT_EQ(no_folder.err, std::string(main::USAGE) + "\n");
    test::Outcome unknown = run_scan(rom, {"--foo"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_EQ(unknown.err, "unknown option --foo\n" + std::string(main::USAGE) + "\n");

    write(dir.file("gen/rom_80.c"), concat({text_bytes("x[] = {"), f.literals(0xABCD, 32)}));
    test::Outcome in_c = run_scan(rom, {d});
    EXPECT_EQ(in_c.code, 1);
    EXPECT_EQ(in_c.out, "");
    EXPECT_EQ(in_c.err, dir.file("gen/rom_80.c") + ": bytes of the ROM (file offset 0, ROM offset 0xABCD)\n");

    write(dir.file("game.exe"), concat({Fixture::filler(1000), slice(f.rom, 0xF00D, 32)}));
    test::Outcome raw = run_scan(rom, {d});
    EXPECT_EQ(raw.code, 1);
    EXPECT_EQ(raw.err, dir.file("game.exe") + ": bytes of the ROM (file offset 1000, ROM offset 0xF00D)\n");

    // Save states and thumbnails anywhere below are refused before any bytes
    // are looked at; the extension's case matters.
    write(dir.file("saves/slot.SST"), Fixture::filler(10));
    EXPECT_EQ(run_scan(rom, {d}).err, raw.err);
    const std::string refusal =
        ": a save state (.sst) holds the memory of the game and its thumbnail (.thumb) a picture of it: neither is "
        "ever published\n";
    for (const char* name : {"saves/slot1.sst", "deep/er/slot1.thumb"}) {
        write(dir.file(name), Fixture::filler(10));
        test::Outcome refused = run_scan(rom, {d});
        EXPECT_EQ(refused.code, 1);
        EXPECT_EQ(refused.err, dir.file(name) + refusal);
        fs::remove(dir.file(name));
    }
}

}  // namespace
}  // namespace ostrel
