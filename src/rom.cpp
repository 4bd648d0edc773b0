#include "rom.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "common/crc32.hpp"
#include "common/paths.hpp"
#include "platform/platform.hpp"

namespace ostrel {

namespace {

// The image's length for a file's length: without the copier header that
// from_bytes would drop.
std::uint64_t image_size(std::uint64_t file_size) { return file_size % 0x8000 == 0x200 ? file_size - 0x200 : file_size; }

std::string too_large(std::uint64_t size) { return fmt::format("ROM too large ({} bytes)", size); }

}  // namespace

Result<Rom> Rom::from_bytes(std::vector<std::uint8_t> bytes) {
    // ROMs are often handed out zipped: say so rather than measure the zip.
    static constexpr std::uint8_t ZIP[] = {'P', 'K', 3, 4};
    if (bytes.size() >= 4 && std::equal(std::begin(ZIP), std::end(ZIP), bytes.begin()))
        return err(std::string(ZIP_ARCHIVE));
    bool header = bytes.size() % 0x8000 == 0x200;
    if (header) {
        // Move the image down in place: no second copy of a large ROM.
        std::size_t len = bytes.size() - 0x200;
        std::memmove(bytes.data(), bytes.data() + 0x200, len);
        bytes.resize(len);
    }
    if (bytes.size() < 0x8000) return err(fmt::format("ROM too small ({} bytes)", bytes.size()));
    if (bytes.size() > MAX_SIZE) return err(too_large(bytes.size()));
    return Rom(std::move(bytes), header);
}

Result<Rom> Rom::load(const std::string& path) {
    // Room for a copier header in front of the largest image.
    auto bytes = platform::read_file(path, MAX_SIZE + 0x200);
    if (!bytes) {
        if (auto size = bytes.error().too_large_size) return err(too_large(image_size(*size)));
        return err(fmt::format("cannot read {}: {}", path::display(path), bytes.error().text()));
    }
    return from_bytes(std::move(bytes).value());
}

std::uint32_t Rom::crc32() const { return ostrel::crc32(data_); }

Vectors Rom::vectors() const {
    Vectors v;
    v.native_cop = word_at(0x7FE4);
    v.native_brk = word_at(0x7FE6);
    v.native_nmi = word_at(0x7FEA);
    v.native_irq = word_at(0x7FEE);
    v.emu_cop = word_at(0x7FF4);
    v.emu_nmi = word_at(0x7FFA);
    v.emu_reset = word_at(0x7FFC);
    v.emu_irq = word_at(0x7FFE);
    return v;
}

Header Rom::header() const {
    Header h;
    for (std::size_t i = 0x7FC0; i <= 0x7FD4; ++i) {
        std::uint8_t b = data_[i];
        h.title += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '?';
    }
    while (!h.title.empty() && h.title.back() == ' ') h.title.pop_back();
    h.map_mode = data_[0x7FD5];
    h.cart_type = data_[0x7FD6];
    h.country = data_[0x7FD9];
    h.version = data_[0x7FDB];
    return h;
}

}  // namespace ostrel
