/*
 * Computes SHA-256 with constants it derives itself, and uses it to check a file fetched by curl
 * before that file takes its final name. first_primes feeds root_fraction, whose exact integer
 * roots give the initial values and the round constants. sha256_hex runs compress over each whole
 * 64-byte block, then over one or two padded tail blocks. download_verified removes a stale
 * partial file, retries curl, and hashes the bytes held in memory. Only on a match does it write
 * the partial file and rename it over the destination.
 */
#include "download.hpp"

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"

namespace ostrel::download {

namespace {

// Counts every run of curl, so a failing download is tried at most this many times; the last
// attempt's error text is the one reported.
constexpr int ATTEMPTS = 4;

// Wide enough for 311 * 2^96, the largest number whose root is taken.
__extension__ typedef unsigned __int128 u128;

// Trial division by every d with d*d <= n; the loop stops once 64 primes are found, and the 64th
// of them is 311.
std::array<std::uint32_t, 64> first_primes() {
    std::array<std::uint32_t, 64> primes{};
    std::size_t found = 0;
    for (std::uint32_t n = 2; found < primes.size(); ++n) {
        bool prime = true;
        for (std::uint32_t d = 2; d * d <= n && prime; ++d) prime = n % d != 0;
        if (prime) primes[found++] = n;
    }
    return primes;
}

// The greatest x with x^k <= n, in whole numbers: exact, whatever the
// system's floating point does.
u128 integer_root(u128 n, int k) {
    // The upper bound keeps mid^k inside 128 bits. For k == 2, mid is at most about 2^63, so mid^2
    // is under 2^127. For k == 3, mid is at most 2^42, so mid^3 is under 2^127. Both bounds are
    // far above the largest root wanted here, about 2^37.
    u128 lo = 0, hi = u128{1} << (k == 2 ? 64 : 43);
    while (lo < hi) {
        // Rounding mid up lets lo = mid always make progress. With lo = 5 and hi = 6, mid is 6,
        // and the loop cannot stall at 5.
        u128 mid = (lo + hi + 1) / 2, power = mid;
        for (int i = 1; i < k; ++i) power *= mid;
        if (power <= n) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// The first 32 bits of the fractional part of the k-th root of p: the low
// 32 bits of floor(root(p * 2^(32k))).
std::uint32_t root_fraction(std::uint32_t p, int k) {
    // The root is the integer part of the k-th root of p followed by 32 fraction bits. The integer
    // part is below 18 for any p up to 311, and the cast drops it, leaving only the fraction bits.
    return static_cast<std::uint32_t>(integer_root(u128{p} << (32 * k), k));
}

// Called only with shift counts from 2 to 25.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds one 64-byte block into h in place, so blocks must be given in their order in the message.
void compress(std::array<std::uint32_t, 8>& h, const std::uint8_t* block, const std::array<std::uint32_t, 64>& k) {
    std::uint32_t w[64];
    // The first 16 schedule words are the block read as big-endian 32-bit words.
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
        std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    // Adds the working variables back into the running state, which carries the result into the
    // next block.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
}

// Compares both digests in lower case, so an expected digest written in upper-case hexadecimal
// still matches.
bool same_digest(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

}  // namespace

std::array<std::uint32_t, 8> sha256_initial_values() {
    const auto primes = first_primes();
    std::array<std::uint32_t, 8> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = root_fraction(primes[i], 2);
    return out;
}

std::array<std::uint32_t, 64> sha256_round_constants() {
    const auto primes = first_primes();
    std::array<std::uint32_t, 64> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = root_fraction(primes[i], 3);
    return out;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    const auto k = sha256_round_constants();
    auto h = sha256_initial_values();
    // whole is the size rounded down to a multiple of 64. For 100 bytes, one block of 64 is
    // compressed here and 36 bytes are left for the tail.
    std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64) compress(h, bytes.data() + at, k);
    // The padding: a 1 bit, zeros to 56 bytes modulo 64, the length in bits.
    std::uint8_t tail[128] = {};
    std::size_t rest = bytes.size() - whole;
    for (std::size_t i = 0; i < rest; ++i) tail[i] = bytes[whole + i];
    tail[rest] = 0x80;
    // With 36 bytes left, the 0x80 goes at offset 36 and the length fills bytes 56 to 63 of a
    // single block. With 60 bytes left, the 0x80 goes at 60 and no 8 bytes remain after it, so a
    // second block carries the length in bytes 120 to 127.
    std::size_t tail_len = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // Writes the bit count big-endian: i = 0 puts its lowest byte in the last position.
    for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::size_t at = 0; at < tail_len; at += 64) compress(h, tail + at, k);
    std::string out;
    for (std::uint32_t word : h) out += fmt::format("{:08x}", word);
    return out;
}

std::string partial_path(const std::string& destination) {
    auto name = path::last_component(destination);
    if (!name) return destination + ".part";
    std::string_view stem = path::stem_of(*name);
    std::string base = destination.substr(0, static_cast<std::size_t>(name->data() - destination.data()));
    return base + std::string(stem) + ".part";
}

Result<void> download_verified(const std::string& url, const std::string& expected_sha256,
                               const std::string& destination) {
    const std::string partial = partial_path(destination);
    (void)platform::remove_file(partial);
    auto too_large = [&] {
        return err(fmt::format("the download of {} is larger than {} MiB: refused", url, MAX_DOWNLOAD >> 20));
    };
    // curl writes to its output, read here up to the limit: --max-filesize
    // refuses a file whose size is announced, the limit of the read one that
    // comes without.
    std::string bytes, last_failure;
    bool fetched = false;
    for (int attempt = 0; attempt < ATTEMPTS && !fetched; ++attempt) {
        auto done = platform::run(platform::Command{
            "curl",
            {"--fail", "--silent", "--show-error", "--location", "--connect-timeout", "10", "--max-time", "300",
             "--max-filesize", std::to_string(MAX_DOWNLOAD), "--output", "-", url},
            std::nullopt, std::nullopt, {}, false, MAX_DOWNLOAD, 0});
        // Failing to start curl at all ends the download at once, with no further attempt.
        if (!done) return err(fmt::format("cannot run curl to download {}: {}", url, done.error().text()));
        // 63: the size announced was over --max-filesize.
        if (done->output_cut || done->code == 63) return too_large();
        // A run that exits non-zero keeps only its error text and tries again; a size refusal
        // never reaches here because it returns above.
        if (done->code == 0) {
            fetched = true;
            bytes = std::move(done->out);
        } else {
            last_failure = std::string(trim_white_space(lossy_utf8(done->err)));
        }
    }
    // Reached only when every attempt exited non-zero; the message carries the last attempt's
    // trimmed error output.
    if (!fetched) return err(fmt::format("the download of {} failed: {}", url, last_failure));
    const std::string digest =
        sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!same_digest(digest, expected_sha256))
        return err(fmt::format(
            "the downloaded file does not have the expected SHA-256 (expected {}, got {}): discarded",
            expected_sha256, digest));
    // Written beside the destination and renamed over it: a file under the
    // final name is always whole. A failure leaves neither.
    if (auto written = platform::write_file(partial, bytes); !written) {
        (void)platform::remove_file(partial);
        // A failed write leaves the destination untouched, since nothing has been renamed yet.
        return err(platform::path_error(partial, written.error()));
    }
    if (auto moved = platform::rename(partial, destination); !moved) {
        (void)platform::remove_file(partial);
        // The partial file is removed, and any older file under the destination name is left as it
        // was.
        return err(platform::path_error(destination, moved.error()));
    }
    return {};
}

}  // namespace ostrel::download
