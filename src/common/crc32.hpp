// CRC-32 (IEEE: reflected polynomial 0xEDB88320, initial value and final
// complement all ones): the identity of a ROM, and the hash of cache keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel {

// A CRC that can be fed piece by piece.
class Crc32 {
public:
    void update(std::span<const std::uint8_t> bytes);
    void update(const void* data, std::size_t len);
    std::uint32_t finish() const { return ~state_; }

private:
    std::uint32_t state_ = 0xFFFFFFFFu;
};

std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace ostrel
