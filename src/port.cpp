#include "port.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "main.hpp"
#include "platform/platform.hpp"

namespace ostrel::port {

int main(const std::vector<std::string>& args, Console& con) {
    (void)args;
    con.err("error: the port role is not available in this build yet\n");
    return 1;
}

// ---- ROM-bytes scanner ----

namespace {

// The window hash: the sum of (w[j] + 1) * P^(31 - j) modulo 2^64, kept
// rolling. It only picks candidates; the bytes decide.
constexpr std::uint64_t P = 0x100000001B3;  // the 64-bit FNV prime

constexpr std::uint64_t power(std::uint64_t base, unsigned n) {
    std::uint64_t r = 1;
    while (n--) r *= base;
    return r;
}
constexpr std::uint64_t P31 = power(P, WINDOW - 1);
static_assert(P31 == 0xB4335C3ACAD212FB);

// The polynomial hash's low bits are weak; the table takes its bits from the
// top of this mix.
inline std::uint64_t mix(std::uint64_t h) {
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EB;
    return h ^ (h >> 31);
}

// At least three bits set.
inline bool three_or_more(std::uint32_t x) {
    x &= x - 1;
    x &= x - 1;
    return x != 0;
}

// Whether the step into byte i differs from the step before it, at stride s.
inline std::uint32_t step_changes(const std::uint8_t* b, std::size_t i, std::size_t s) {
    return static_cast<std::uint8_t>(b[i] - b[i - s]) != static_cast<std::uint8_t>(b[i - s] - b[i - 2 * s]);
}

// Calls on_varied(start, hash) for each varied window of the bytes, in order
// of its start, until it returns true. Every count is kept rolling, so a
// window costs a few operations whatever its content.
//
// Varied: at least 8 distinct values, and at strides 1, 2 and 4 at least 3
// positions where the step differs from the step before (so runs, ramps and
// patterns repeating every 7 bytes or fewer are out). For each stride, bit k
// of `changes` tells whether the step changes at the window's last byte
// minus k; the window's candidates are its last 32 - 2s positions.
template <class OnVaried>
bool for_each_varied(const std::uint8_t* b, std::size_t n, OnVaried&& on_varied) {
    if (n < WINDOW) return false;
    std::uint8_t count[256] = {};
    unsigned distinct = 0;
    std::uint64_t h = 0;
    std::uint32_t c1 = 0, c2 = 0, c4 = 0;
    constexpr std::uint32_t M1 = (1u << (WINDOW - 2)) - 1;
    constexpr std::uint32_t M2 = (1u << (WINDOW - 4)) - 1;
    constexpr std::uint32_t M4 = (1u << (WINDOW - 8)) - 1;
    auto varied = [&] {
        return distinct >= 8 && three_or_more(c1 & M1) && three_or_more(c2 & M2) && three_or_more(c4 & M4);
    };
    for (std::size_t i = 0; i < WINDOW; ++i) {
        h = h * P + (b[i] + 1u);
        distinct += count[b[i]]++ == 0;
        c1 = c1 << 1 | (i >= 2 ? step_changes(b, i, 1) : 0);
        c2 = c2 << 1 | (i >= 4 ? step_changes(b, i, 2) : 0);
        c4 = c4 << 1 | (i >= 8 ? step_changes(b, i, 4) : 0);
    }
    if (varied() && on_varied(std::size_t{0}, h)) return true;
    for (std::size_t i = WINDOW; i < n; ++i) {
        std::uint8_t in = b[i], out = b[i - WINDOW];
        h = (h - (out + 1u) * P31) * P + (in + 1u);
        distinct -= --count[out] == 0;
        distinct += count[in]++ == 0;
        c1 = c1 << 1 | step_changes(b, i, 1);
        c2 = c2 << 1 | step_changes(b, i, 2);
        c4 = c4 << 1 | step_changes(b, i, 4);
        if (varied() && on_varied(i + 1 - WINDOW, h)) return true;
    }
    return false;
}

// Bits needed for values up to `max`, at least 1.
unsigned bits_for(std::uint64_t max) { return std::max(1, static_cast<int>(std::bit_width(max))); }

}  // namespace

RomIndex::RomIndex(std::span<const std::uint8_t> rom) : rom_(rom) {
    if (rom.size() < WINDOW) return;
    std::size_t starts = rom.size() - WINDOW + 1;  // window starts, an upper bound of the entries
    offset_bits_ = bits_for(starts - 1);
    // About four windows per bucket and eight filter bits per window.
    unsigned bucket_bits = std::min(bits_for(starts / 4), 40u);
    unsigned filter_bits = std::max(bucket_bits + 5, 6u);
    bucket_shift_ = 64 - bucket_bits;
    filter_shift_ = 64 - filter_bits;
    starts_.assign((std::size_t{1} << bucket_bits) + 1, 0);
    filter_.assign((std::size_t{1} << filter_bits) / 64, 0);

    // Two passes over the ROM, so no list of hashes is ever held: count the
    // windows per bucket, then place them (in ascending offset order).
    std::size_t total = 0;
    for_each_varied(rom.data(), rom.size(), [&](std::size_t, std::uint64_t h) {
        std::uint64_t m = mix(h);
        ++starts_[(m >> bucket_shift_) + 1];
        std::uint64_t f = m >> filter_shift_;
        filter_[f >> 6] |= std::uint64_t{1} << (f & 63);
        ++total;
        return false;
    });
    for (std::size_t b = 1; b < starts_.size(); ++b) starts_[b] += starts_[b - 1];
    entries_.resize(total);
    std::uint64_t offset_mask = (std::uint64_t{1} << offset_bits_) - 1;
    for_each_varied(rom.data(), rom.size(), [&](std::size_t start, std::uint64_t h) {
        std::uint64_t m = mix(h);
        entries_[starts_[m >> bucket_shift_]++] = (m & ~offset_mask) | start;
        return false;
    });
    // Each bucket's cursor now stands at the next bucket's beginning.
    std::copy_backward(starts_.begin(), starts_.end() - 1, starts_.end());
    starts_[0] = 0;
}

std::size_t RomIndex::memory() const {
    return (entries_.capacity() + starts_.capacity() + filter_.capacity()) * sizeof(std::uint64_t);
}

std::optional<std::size_t> RomIndex::lookup(std::uint64_t hash, const std::uint8_t* window) const {
    std::uint64_t m = mix(hash);
    std::uint64_t f = m >> filter_shift_;
    if (!(filter_[f >> 6] >> (f & 63) & 1)) return std::nullopt;
    std::size_t b = m >> bucket_shift_;
    std::uint64_t offset_mask = (std::uint64_t{1} << offset_bits_) - 1;
    for (std::size_t k = starts_[b], end = starts_[b + 1]; k < end; ++k) {
        std::uint64_t e = entries_[k];
        if ((e ^ m) & ~offset_mask) continue;
        std::size_t offset = e & offset_mask;
        if (std::memcmp(rom_.data() + offset, window, WINDOW) == 0) return offset;
    }
    return std::nullopt;
}

std::optional<WindowHit> RomIndex::find(std::span<const std::uint8_t> buffer) const {
    if (entries_.empty()) return std::nullopt;
    std::optional<WindowHit> hit;
    for_each_varied(buffer.data(), buffer.size(), [&](std::size_t start, std::uint64_t h) {
        if (auto rom_offset = lookup(h, buffer.data() + start)) hit = WindowHit{start, *rom_offset};
        return hit.has_value();
    });
    return hit;
}

std::span<std::uint8_t> StreamSearch::space(std::size_t n) {
    buffer_.resize(kept_ + n);
    return {buffer_.data() + kept_, n};
}

std::optional<WindowHit> StreamSearch::commit(std::size_t n) {
    std::size_t len = kept_ + n;
    if (auto hit = index_.find({buffer_.data(), len})) {
        hit->offset += start_;
        return hit;
    }
    // Every window that starts before the last 31 bytes has been searched;
    // those bytes begin the windows still to come.
    std::size_t keep = std::min(len, WINDOW - 1);
    std::memmove(buffer_.data(), buffer_.data() + len - keep, keep);
    start_ += len - keep;
    kept_ = keep;
    return std::nullopt;
}

namespace {

inline bool is_hex_digit(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline std::uint8_t hex_value(std::uint8_t c) {
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

}  // namespace

// The reading of the text: at a "0x" (or "0X") the next two bytes are taken
// whatever they are, and they are a literal when both are hexadecimal digits
// and the byte after them is not; then reading goes on after the two bytes.
// Anything else moves on by one byte. The states carry this across pieces.
std::size_t HexLiterals::feed(std::span<const std::uint8_t> text, std::uint8_t* out) {
    const std::uint8_t* p = text.data();
    std::size_t n = text.size(), i = 0, count = 0;
    while (i < n) {
        switch (state_) {
        case 0: {
            const void* zero = std::memchr(p + i, '0', n - i);
            if (!zero) return count;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) + 1;
            state_ = 1;
            break;
        }
        case 1:
            // Not an "x": this byte is looked at afresh.
            if (p[i] == 'x' || p[i] == 'X') ++i, state_ = 2;
            else state_ = 0;
            break;
        case 2: first_ = p[i++], state_ = 3; break;
        case 3: second_ = p[i++], state_ = 4; break;
        default:
            // The byte after the two digits decides; it is then looked at afresh.
            if (is_hex_digit(first_) && is_hex_digit(second_) && !is_hex_digit(p[i]))
                out[count++] = static_cast<std::uint8_t>(hex_value(first_) << 4 | hex_value(second_));
            state_ = 0;
            break;
        }
    }
    return count;
}

std::size_t HexLiterals::finish(std::uint8_t* out) {
    bool literal = state_ == 4 && is_hex_digit(first_) && is_hex_digit(second_);
    state_ = 0;
    if (!literal) return 0;
    out[0] = static_cast<std::uint8_t>(hex_value(first_) << 4 | hex_value(second_));
    return 1;
}

std::optional<WindowHit> search_file(const RomIndex& index, const std::string& path, bool literals,
                                     std::size_t chunk) {
    auto reader = platform::FileReader::open(path);
    if (!reader) return std::nullopt;
    StreamSearch raw(index), values(index);
    HexLiterals hex;
    std::optional<WindowHit> literal_hit;
    for (;;) {
        std::span<std::uint8_t> piece = raw.space(chunk);
        auto n = reader->read(piece);
        // A read error ends the file; what was found before it stands.
        std::size_t len = n ? *n : 0;
        if (literals && !literal_hit) {
            std::span<std::uint8_t> room = values.space(len / 4 + 1);
            std::size_t count = len ? hex.feed(piece.first(len), room.data()) : hex.finish(room.data());
            literal_hit = values.commit(count);
        }
        if (len == 0) break;
        if (auto hit = raw.commit(len)) return hit;
    }
    return literal_hit;
}

namespace {

// Walks the folder tree: a folder's entries in the order the system lists
// them, sub-folders kept on a stack (the last found is visited first).
// visit(path) is called for every entry that is not a folder, until it
// returns true (then the walk returns true). Links are followed; a folder
// already visited (a link cycle, or two links to one folder) is not entered
// again. Sub-folders and entries that cannot be read are passed over; the
// error of listing the top folder itself is returned.
template <class Visit>
platform::IoResult<bool> walk(const std::string& folder, Visit&& visit) {
    std::set<platform::FileId> seen;
    if (auto meta = platform::metadata(folder)) seen.insert(meta->id);
    std::vector<std::string> stack{folder};
    bool top = true;
    while (!stack.empty()) {
        std::string dir = std::move(stack.back());
        stack.pop_back();
        auto names = platform::list_dir(dir);
        if (!names && top) return err(std::move(names).error());
        top = false;
        if (!names) continue;
        for (const std::string& name : *names) {
            std::string entry = path::join(dir, name);
            auto meta = platform::metadata(entry);
            if (meta && meta->kind == platform::FileKind::Directory) {
                if (seen.insert(meta->id).second) stack.push_back(std::move(entry));
                continue;
            }
            if (visit(entry)) return true;
        }
    }
    return false;
}

// Files whose hexadecimal literals are searched too.
bool holds_literals(const std::string& file) {
    auto ext = path::extension(file);
    return ext == "c" || ext == "h" || ext == "inc";
}

}  // namespace

std::optional<RomHit> find_rom_bytes(std::span<const std::uint8_t> rom, const std::string& folder) {
    RomIndex index(rom);
    std::optional<RomHit> found;
    // A folder that cannot be listed is searched as an empty one.
    (void)walk(folder, [&](const std::string& file) {
        if (auto hit = search_file(index, file, holds_literals(file)))
            found = RomHit{file, hit->offset, hit->rom_offset};
        return found.has_value();
    });
    return found;
}

std::optional<std::string> scan(std::span<const std::uint8_t> rom, const std::string& folder) {
    std::string refused;
    auto walked = walk(folder, [&](const std::string& file) {
        auto ext = path::extension(file);
        if (ext == "sst" || ext == "thumb") refused = file;
        return !refused.empty();
    });
    // A folder that is not there must not pass as clean: a mistyped name
    // would let everything through.
    if (!walked) return main::path_error(folder, walked.error());
    if (*walked)
        return fmt::format(
            "{}: a save state (.sst) holds the memory of the game and its thumbnail (.thumb) a picture "
            "of it: neither is ever published",
            path::display(refused));
    if (auto hit = find_rom_bytes(rom, folder))
        return fmt::format("{}: bytes of the ROM (file offset {}, ROM offset 0x{:X})", path::display(hit->path),
                           hit->offset, hit->rom_offset);
    return std::nullopt;
}

}  // namespace ostrel::port
