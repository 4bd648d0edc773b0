// Tiny LoROM images for tests: bytes placed at SNES addresses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "rom.hpp"

namespace ostrel::test {

class RomBuilder {
public:
    // `banks` LoROM banks of 32 KiB, filled with `fill` (BRK by default, so a
    // path that runs off the placed code stops at once).
    explicit RomBuilder(std::size_t banks = 1, std::uint8_t fill = 0x00) : image_(banks * 0x8000, fill) {}

    // Places bytes from `addr` on (bank << 16 | offset, offset 8000 to FFFF);
    // bytes past the end of the bank are dropped.
    RomBuilder& at(std::uint32_t addr, std::initializer_list<std::uint8_t> bytes) {
        return at(addr, std::vector<std::uint8_t>(bytes));
    }
    RomBuilder& at(std::uint32_t addr, const std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t b : bytes) {
            std::size_t i = ((addr >> 16) & 0x7F) * 0x8000 + (addr & 0x7FFF);
            if ((addr & 0xFFFF) >= 0x8000 && i < image_.size()) image_[i] = b;
            ++addr;
        }
        return *this;
    }

    Rom build() const { return Rom::from_bytes(image_).value(); }
    const std::vector<std::uint8_t>& image() const { return image_; }

private:
    std::vector<std::uint8_t> image_;
};

}  // namespace ostrel::test
