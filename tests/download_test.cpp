// The verified download's own parts: the SHA-256 against the examples and
// tables of FIPS 180-4, and the partial file's name. The downloads
// themselves, with curl and a server on 127.0.0.1, are port_download.py's.
#include "download.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/paths.hpp"

namespace ostrel {
namespace {

// Views the characters as unsigned bytes without copying, so the digest covers exactly text.size()
// bytes, and the empty view gives the digest of empty input.
std::string sha(std::string_view text) {
    return download::sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(Sha256, FipsExamples) {
    // The 56-byte message leaves no room in its block for the padding byte and the 8-byte length,
    // so it takes two blocks; the 112-byte one ends 48 bytes into its second block; the million
    // 'a' bytes run through many blocks.
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Only the size is printed with a failure, so the million-byte case names itself without
    // flooding the output.
    for (const auto& [text, digest] : cases) EXPECT_EQ(sha(text), digest) << text.size() << " bytes";
}

// Computed from the primes when the program runs, they are the tables of
// the standard.
TEST(Sha256, ConstantsAreTheStandards) {
    const std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const std::array<std::uint32_t, 64> k = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
    };
    // Comparing whole std::array values checks the order of the words as well as each word.
    EXPECT_EQ(download::sha256_initial_values(), h);
    EXPECT_EQ(download::sha256_round_constants(), k);
}

// Only the last extension is replaced, a leading dot alone is no extension, and a name without one
// gets ".part" appended: ".." has none, so it becomes "...part".
TEST(Download, PartialFileNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"compiler.zip", "compiler.part"}, {"a.b.zip", "a.b.part"},        {".hidden", ".hidden.part"},
        {"noext", "noext.part"},           {"x-win64.zip", "x-win64.part"}, {"..", "...part"},
    };
    for (const auto& [name, partial] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(download::partial_path(name), partial);
        // The folder part is left as it is: "dir" plus the platform separator plus "a.b.zip" gives
        // the same folder plus "a.b.part".
        const std::string folder = std::string("dir") + path::separator;
        EXPECT_EQ(download::partial_path(folder + name), folder + partial);
    }
}

}  // namespace
}  // namespace ostrel
