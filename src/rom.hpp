// The game's ROM image as the LoROM console maps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace ostrel {

// The interrupt vectors of bank 00 (FFE4 to FFFE).
struct Vectors {
    std::uint16_t native_cop = 0;
    std::uint16_t native_brk = 0;
    std::uint16_t native_nmi = 0;
    std::uint16_t native_irq = 0;
    std::uint16_t emu_cop = 0;
    std::uint16_t emu_nmi = 0;
    std::uint16_t emu_reset = 0;
    std::uint16_t emu_irq = 0;
};

// The internal header, as `info` shows it.
struct Header {
    std::string title;
    std::uint8_t map_mode = 0;
    std::uint8_t cart_type = 0;
    std::uint8_t country = 0;
    std::uint8_t version = 0;
};

class Rom {
public:
    // The largest image taken, without copier header: four times what LoROM
    // maps, and far above any game, so that no file can exhaust memory.
    static constexpr std::size_t MAX_SIZE = 16u << 20;
    static constexpr std::string_view ZIP_ARCHIVE =
        "this is a zip archive, not a ROM image: unpack it and give the .sfc or .smc file it holds";

    // Takes the whole file content; a 512-byte copier header (length modulo
    // 0x8000 equal to 0x200) is dropped. Fails for a zip archive (it begins
    // "PK\x03\x04": ZIP_ARCHIVE), and when fewer than 0x8000 bytes
    // remain ("ROM too small ({} bytes)") or more than MAX_SIZE ("ROM too
    // large ({} bytes)").
    static Result<Rom> from_bytes(std::vector<std::uint8_t> bytes);

    // Reads the file whole and takes it with from_bytes. A file that cannot be
    // read, or is not a regular file, fails with "cannot read {}: {}"; one too
    // large is refused before it is read, as from_bytes words it.
    static Result<Rom> load(const std::string& path);

    // The byte at a SNES address (bank << 16 | offset); nothing when the
    // address is not ROM.
    std::optional<std::uint8_t> read8(std::uint32_t addr) const {
        std::uint32_t bank = (addr >> 16) & 0xFF, offset = addr & 0xFFFF;
        if (offset < 0x8000 || (bank & 0xFE) == 0x7E) return std::nullopt;
        std::size_t i = ((bank & 0x7F) << 15) | (offset & 0x7FFF);
        if (i >= data_.size()) i %= data_.size();
        return data_[i];
    }

    // The little-endian word at addr and addr + 1 (a 24-bit increment).
    std::optional<std::uint16_t> read16(std::uint32_t addr) const {
        auto lo = read8(addr);
        if (!lo) return std::nullopt;
        auto hi = read8((addr + 1) & 0xFFFFFF);
        if (!hi) return std::nullopt;
        return static_cast<std::uint16_t>(*lo | (*hi << 8));
    }

    std::size_t len() const { return data_.size(); }
    std::span<const std::uint8_t> bytes() const { return data_; }
    bool copier_header() const { return copier_header_; }
    std::uint32_t crc32() const;
    Vectors vectors() const;
    Header header() const;

private:
    Rom(std::vector<std::uint8_t> data, bool copier_header)
        : data_(std::move(data)), copier_header_(copier_header) {}
    std::uint16_t word_at(std::size_t offset) const {
        return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    }

    std::vector<std::uint8_t> data_;
    bool copier_header_ = false;
};

}  // namespace ostrel
