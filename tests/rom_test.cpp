/*
 * Tests Rom with gtest: building from bytes (size limits, copier header, zip files), loading from
 * a file, the LoROM mapping of read8 and read16, the CRC, the interrupt vectors and the header
 * fields. Most tests start from pattern_image, set a few known bytes, wrap the image with make_rom
 * and compare what the Rom reports with offsets or values worked out by hand. The table-driven
 * tests run each row under SCOPED_TRACE, so a failure names the row it came from.
 */
#include "rom.hpp"

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "common/crc32.hpp"
#include "support.hpp"

namespace ostrel {
namespace {

using test::pattern_image;

// Use this for images the test expects to be accepted: a refusal is recorded as a non-fatal
// failure that shows its error text.
Rom make_rom(std::vector<std::uint8_t> bytes) {
    auto rom = Rom::from_bytes(std::move(bytes));
    EXPECT_TRUE(rom.ok()) << (rom.ok() ? "" : rom.error());
    return std::move(rom).value();
}

// The rows fit one rule: a size 0x200 above a multiple of 32 KiB is taken as a copier header. So
// 0x8200 and 0x10200 lose 0x200 bytes, and 0x200 is left with 0 bytes and fails as too small.
// 0x8100 and 0x7E00 are kept whole.
TEST(RomFromBytes, SizesAndCopierHeader) {
    struct Case {
        std::size_t file_size;
        // nullopt means from_bytes must fail with exactly `error`.
        std::optional<std::size_t> rom_len;  // nothing: fails
        bool copier_header;
        std::string error;
    };
    const Case cases[] = {
        {0x8000, 0x8000, false, ""},
        {0x7FFF, std::nullopt, false, "ROM too small (32767 bytes)"},
        {0x8200, 0x8000, true, ""},
        {0x200, std::nullopt, false, "ROM too small (0 bytes)"},
        {0x7E00, std::nullopt, false, "ROM too small (32256 bytes)"},
        {0x8100, 0x8100, false, ""},
        {0x10200, 0x10000, true, ""},
        {0x10000, 0x10000, false, ""},
        {0, std::nullopt, false, "ROM too small (0 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_size);
        auto bytes = pattern_image(c.file_size);
        auto rom = Rom::from_bytes(bytes);
        if (!c.rom_len) {
            ASSERT_FALSE(rom.ok());
            EXPECT_EQ(rom.error(), c.error);
            continue;
        }
        ASSERT_TRUE(rom.ok()) << rom.error();
        EXPECT_EQ(rom->len(), *c.rom_len);
        EXPECT_EQ(rom->copier_header(), c.copier_header);
        // With a header, the ROM bytes must equal the file from offset 0x200 on, so the comparison
        // starts there.
        std::size_t skip = c.copier_header ? 0x200 : 0;
        ASSERT_EQ(rom->bytes().size(), *c.rom_len);
        EXPECT_TRUE(std::equal(rom->bytes().begin(), rom->bytes().end(), bytes.begin() + skip));
    }
}

// A 22-byte file is below the smallest ROM, yet it must still be reported as a zip, so the zip
// check comes before the size check.
TEST(RomFromBytes, ZipArchiveIsNamed) {
    // Small or as large as a ROM, a zip is named as what it is.
    for (std::size_t size : {std::size_t{22}, std::size_t{0x8000}}) {
        auto bytes = pattern_image(size);
        // Writes the four bytes of the zip local-file signature over the start of the image,
        // without the string's terminating NUL.
        std::copy_n("PK\x03\x04", 4, bytes.begin());
        auto rom = Rom::from_bytes(bytes);
        ASSERT_FALSE(rom.ok());
        EXPECT_EQ(rom.error(), "this is a zip archive, not a ROM image: unpack it and give the .sfc or .smc file it holds");
    }
}

// Each row: an address and the image offset it must read, or nothing.
struct ReadCase {
    std::uint32_t addr;
    std::optional<std::size_t> offset;
};

// Each row gets a fresh image, so the marks of one row never reach the next. A nullopt row must
// read nothing at all.
void check_reads(std::size_t size, const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "size 0x" << size << " addr 0x" << c.addr);
        auto image = pattern_image(size);
        if (!c.offset) {
            EXPECT_EQ(make_rom(image).read8(c.addr), std::nullopt);
            continue;
        }
        // Two different marks at the expected offset: a read of any other
        // offset cannot follow both.
        for (std::uint8_t mark : {0x11, 0xEE}) {
            image[*c.offset] = mark;
            EXPECT_EQ(make_rom(image).read8(c.addr), mark);
        }
    }
}

// The 32 KiB image fills offset 8000 to FFFF of bank 00. Low halves and banks 7E and 7F read
// nothing, and bank 80 mirrors bank 00. Bank 01 lies at linear 0x8000, which is past the end of
// the image, so the read wraps to 0.
TEST(RomRead8, LoRomMapping) {
    check_reads(0x8000, {
                            {0x008000, 0x0000},
                            {0x00FFFF, 0x7FFF},
                            {0x007FFF, std::nullopt},
                            {0x7E8000, std::nullopt},
                            {0x7FFFFF, std::nullopt},
                            {0x120000, std::nullopt},
                            {0x808000, 0x0000},
                            {0x018000, 0x0000},  // a 32 KiB image repeats in every bank
                            {0xFF8123, 0x0123},
                        });
    // Bank 02 is linear 0x10000, past the 0x8100 image, so it reads 0x10000 - 0x8100 = 0x7F00.
    // Bank 81 is bank 01, which gives 0x8000 + 5.
    check_reads(0x8100, {
                            {0x018000, 0x8000},
                            {0x028000, 0x7F00},  // 0x10000 mod 0x8100
                            {0x818005, 0x8005},
                        });
    // The bank is taken without its top bit: 9F becomes 1F, giving 0x1F * 0x8000 + 0x7FFF =
    // 0xFFFFF. FE becomes 7E, giving 0x3F0000, which wraps to 0xF0000 in 1 MiB. So FE:8000 reads
    // ROM even though 7E:8000 does not.
    check_reads(0x100000, {
                              {0x208000, 0x0000},  // 1 MiB repeats from bank 0x20
                              {0x1F8000, 0xF8000},
                              {0x9FFFFF, 0xFFFFF},
                              {0xFE8000, 0x3F0000 % 0x100000},
                          });
    // Bank 7F, offset FFFF is linear 0x3FFFFF, the highest reachable offset. The extra 0x8000
    // bytes of this image past 4 MiB are never read.
    check_reads(0x400000 + 0x8000, {
                                      {0x7D8000, 0x3E8000},
                                      {0xFE8000, 0x3F0000},
                                      {0xFFFFFF, 0x3FFFFF},
                                  });
}

// Words are little-endian: 0x34 at 7FFE and 0x12 at 7FFF give 0x1234 at 00:FFFE, the emulation IRQ
// vector.
TEST(RomRead16, WordsAndBankEdges) {
    auto image = pattern_image(0x10000);
    image[0x7FFE] = 0x34;
    image[0x7FFF] = 0x12;
    image[0x8000] = 0xCD;
    Rom rom = make_rom(image);
    EXPECT_EQ(rom.read16(0x00FFFE), 0x1234);
    EXPECT_EQ(rom.read16(0x00FFFE), rom.vectors().emu_irq);
    EXPECT_TRUE(rom.read8(0x00FFFF).has_value());
    // The following byte is at the next 24-bit address, not wrapped within the bank. 00:FFFF is
    // ROM, but 01:0000 is not, so there is no word.
    EXPECT_EQ(rom.read16(0x00FFFF), std::nullopt);  // 01:0000 is not ROM
    EXPECT_EQ(rom.read16(0x007FFF), std::nullopt);
    EXPECT_EQ(rom.read16(0x7DFFFF), std::nullopt);
    EXPECT_EQ(rom.read16(0xFFFFFF), std::nullopt);  // wraps to 00:0000
    EXPECT_EQ(rom.read16(0x018000), static_cast<std::uint16_t>(0xCD | (image[0x8001] << 8)));
}

// The CRC is taken over the ROM bytes after the header is dropped, so a header full of 0xAA
// changes nothing.
TEST(RomCrc32, SameWithAndWithoutCopierHeader) {
    auto image = pattern_image(0x8000);
    std::vector<std::uint8_t> with_header(0x200 + image.size(), 0xAA);
    std::copy(image.begin(), image.end(), with_header.begin() + 0x200);
    Rom plain = make_rom(image);
    Rom headed = make_rom(with_header);
    EXPECT_EQ(plain.crc32(), headed.crc32());
    EXPECT_EQ(plain.crc32(), crc32(image));
    // Bytes beyond the mapped 4 MiB still count.
    auto big = pattern_image(0x400000 + 0x8000);
    Rom big_rom = make_rom(big);
    // make_rom takes its vector by value, so big_rom keeps the bytes from before the flip. Offset
    // 0x400010 is past the 4 MiB that any address reaches, yet it changes the CRC.
    big[0x400010] ^= 1;
    EXPECT_NE(big_rom.crc32(), make_rom(big).crc32());
}

// Offsets 7FE4 to 7FFE of a 32 KiB image are 00:FFE4 to 00:FFFE, the native and emulation vectors.
// The ABORT words get marks that no field may show.
TEST(RomVectors, ReadFromFixedOffsets) {
    auto image = pattern_image(0x8000);
    const std::pair<std::size_t, std::uint16_t> words[] = {
        {0x7FE4, 0x1111}, {0x7FE6, 0x2222}, {0x7FEA, 0x3333}, {0x7FEE, 0x4444},
        {0x7FF4, 0x5555}, {0x7FFA, 0x6666}, {0x7FFC, 0x8000}, {0x7FFE, 0x8888},
        {0x7FE8, 0xDEAD}, {0x7FF8, 0xBEEF},  // ABORT vectors: not read
    };
    for (auto [off, w] : words) {
        // Low byte first, as the CPU reads words.
        image[off] = static_cast<std::uint8_t>(w);
        image[off + 1] = static_cast<std::uint8_t>(w >> 8);
    }
    Vectors v = make_rom(image).vectors();
    EXPECT_EQ(v.native_cop, 0x1111);
    EXPECT_EQ(v.native_brk, 0x2222);
    EXPECT_EQ(v.native_nmi, 0x3333);
    EXPECT_EQ(v.native_irq, 0x4444);
    EXPECT_EQ(v.emu_cop, 0x5555);
    EXPECT_EQ(v.emu_nmi, 0x6666);
    EXPECT_EQ(v.emu_reset, 0x8000);
    EXPECT_EQ(v.emu_irq, 0x8888);
}

// The header is at 0x7FC0: 21 title bytes, map mode at 7FD5, cart type at 7FD6, country at 7FD9,
// version at 7FDB. In the rows, trailing spaces are trimmed and leading ones kept. Bytes outside
// printable ASCII (7F, C1, NUL, tab) become '?'. NUL does not end the title. A trailing tab, once
// turned into '?', keeps the spaces before it.
TEST(RomHeader, TitleCleaningAndFields) {
    struct Case {
        std::string raw;  // 21 bytes
        std::string title;
    };
    const Case cases[] = {
        {"HELLO" + std::string(16, ' '), "HELLO"},
        {"  TWO LEADING" + std::string(8, ' '), "  TWO LEADING"},
        {std::string("AB\x7F") + "D\xC1" + std::string(16, ' '), "AB?D?"},
        {std::string("A\0B", 3) + std::string(18, '\0'), std::string("A?B") + std::string(18, '?')},
        {std::string(21, ' '), ""},
        {"123456789012345678901", "123456789012345678901"},
        {"A B" + std::string(17, ' ') + "\t", "A B" + std::string(17, ' ') + "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_EQ(c.raw.size(), 21u);
        auto image = pattern_image(0x8000);
        std::copy(c.raw.begin(), c.raw.end(), image.begin() + 0x7FC0);
        image[0x7FD5] = 0x31;
        image[0x7FD6] = 0x02;
        image[0x7FD9] = 0x0A;
        image[0x7FDB] = 0xFF;
        Header h = make_rom(image).header();
        EXPECT_EQ(h.title, c.title);
        EXPECT_EQ(h.map_mode, 0x31);
        EXPECT_EQ(h.cart_type, 0x02);
        EXPECT_EQ(h.country, 0x0A);
        EXPECT_EQ(h.version, 0xFF);
    }
}

// The 0x8200-byte file is read with its copier header dropped, so ROM byte 0 is file byte 0x200. A
// file that cannot be opened is reported with its path. A size refusal carries no path.
TEST(RomLoad, ReadsFileAndReportsFailures) {
    test::TempDir dir;
    auto image = pattern_image(0x8200);
    {
        std::FILE* f = std::fopen(dir.file("game.smc").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
    auto rom = Rom::load(dir.file("game.smc"));
    ASSERT_TRUE(rom.ok()) << rom.error();
    EXPECT_TRUE(rom->copier_header());
    EXPECT_EQ(rom->bytes()[0], image[0x200]);

    auto missing = Rom::load(dir.file("missing.sfc"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(),
              "cannot read " + dir.file("missing.sfc") + ": " + test::NOT_FOUND_TEXT);

    {
        std::FILE* f = std::fopen(dir.file("small.sfc").c_str(), "wb");
        std::fputc(0, f);
        std::fclose(f);
    }
    auto small = Rom::load(dir.file("small.sfc"));
    ASSERT_FALSE(small.ok());
    EXPECT_EQ(small.error(), "ROM too small (1 bytes)");  // no path in front
}

// The largest image is taken, with or without a copier header in front; one
// byte more is refused, by its size alone when it comes from a file, whose
// bytes are then never read.
TEST(RomLoad, SizeLimit) {
    test::TempDir dir;
    // Writes one byte and then sets the length with resize_file, so the 3 GiB case needs no buffer
    // of that size in the test.
    auto sized = [&](const std::string& name, std::uintmax_t size) {
        std::filesystem::path p = dir.file(name);
        { std::ofstream(p, std::ios::binary).put('\x01'); }
        std::filesystem::resize_file(p, size);
        return p.string();
    };
    // The error row for max + 1 reads 16777217, so MAX_SIZE is 16 MiB.
    const std::size_t max = Rom::MAX_SIZE;
    const std::pair<std::uintmax_t, std::string> cases[] = {
        {max, ""},
        {max + 0x200, ""},  // a copier header
        {max + 1, "ROM too large (16777217 bytes)"},
        {max + 0x8200, "ROM too large (16809984 bytes)"},  // counted without its header
        {std::uintmax_t{3} << 30, "ROM too large (3221225472 bytes)"},
    };
    for (const auto& [size, error] : cases) {
        SCOPED_TRACE(size);
        auto rom = Rom::load(sized("game.sfc", size));
        if (error.empty()) {
            ASSERT_TRUE(rom.ok()) << rom.error();
            EXPECT_EQ(rom->len(), max);
        } else {
            ASSERT_FALSE(rom.ok());
            EXPECT_EQ(rom.error(), error);
        }
        // from_bytes must give the same message for the same size. The 3 GiB case is left out to
        // avoid allocating it in memory.
        if (size <= max + 0x8200) {  // the same words for the bytes themselves
            auto direct = Rom::from_bytes(std::vector<std::uint8_t>(size));
            EXPECT_EQ(direct.ok() ? "" : direct.error(), error);
        }
    }
    // A directory is refused before anything is read, with its own reason.
    auto folder = Rom::load(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "cannot read " + dir.path() + ": not a regular file");
}

}  // namespace
}  // namespace ostrel
