// Verified download: a file fetched by curl reaches its final name only
// after its SHA-256 matched the expected digest, so a failed, broken or
// altered download never stands where a good one is expected. The digest
// is the program's own SHA-256 (FIPS 180-4).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/result.hpp"

namespace ostrel::download {

// The largest file fetched: the downloads are archives of a few hundred KiB
// to a few MiB.
inline constexpr std::uint64_t MAX_DOWNLOAD = std::uint64_t{64} << 20;

// Fetches `url` with curl (up to four attempts, none more once it is known
// to be over MAX_DOWNLOAD) and, when its SHA-256 equals `expected_sha256`
// (hexadecimal, either case), writes it to the partial file and renames
// that to `destination`. The partial file of an earlier run is deleted
// first; a failure leaves none.
Result<void> download_verified(const std::string& url, const std::string& expected_sha256,
                               const std::string& destination);

// The unpacker of what is downloaded: Windows's own tar reads zip
// archives; on other systems bsdtar does, GNU tar does not.
#ifdef _WIN32
constexpr const char* TAR = "tar";
#else
constexpr const char* TAR = "bsdtar";
#endif

// The destination with its extension replaced by "part", or ".part" added
// when it has none: compiler.zip downloads into compiler.part.
std::string partial_path(const std::string& destination);

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// The eight initial hash values and the 64 round constants, computed from
// the first 64 primes: the first 32 bits of the fractional parts of their
// square roots (the first eight) and cube roots.
std::array<std::uint32_t, 8> sha256_initial_values();
std::array<std::uint32_t, 64> sha256_round_constants();

}  // namespace ostrel::download
