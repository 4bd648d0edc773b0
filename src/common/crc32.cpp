/*
 * Computes CRC-32 one byte at a time from a 256-entry table built at compile time. Crc32 keeps the
 * running register between update calls, so feeding data in pieces gives the same finish() as
 * crc32 over the whole.
 */
#include "common/crc32.hpp"

#include <array>

namespace ostrel {

namespace {
constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Eight shift-and-xor steps with the reflected polynomial give the entry for byte i.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr auto table = make_table();
}  // namespace

void Crc32::update(const void* data, std::size_t len) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t s = state_;
    for (std::size_t i = 0; i < len; ++i) s = table[(s ^ p[i]) & 0xFF] ^ (s >> 8);
    state_ = s;
}

void Crc32::update(std::span<const std::uint8_t> bytes) { update(bytes.data(), bytes.size()); }

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    Crc32 c;
    c.update(bytes);
    return c.finish();
}

}  // namespace ostrel
