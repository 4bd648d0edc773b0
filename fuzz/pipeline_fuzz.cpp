// Fuzz target of the whole road from a profile and a ROM to the generated C:
// the profile text through Config::parse, the ROM bytes through
// Rom::from_bytes, discovery from the default roots, the graph, and the
// port's generation of the whole ROM's C in memory. Nothing may crash, and
// every failure must be one of the system's own error texts.
//
// Input: the profile text up to the first NUL byte, then one control byte,
// then the ROM file's bytes. Control bit 0 shapes the ROM (cut to four banks,
// padded to whole banks, reset at 00:8000 when the vector is zero), so that
// short inputs reach discovery; without it the bytes are the file as it is,
// copier header and too-short files included. Bit 1 gives the profile a C
// file that defines every hook's function; bit 2 keeps the profile's own
// CRC-32 instead of the ROM's, so that the ROM is refused.
#include <algorithm>
#include <string>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "codegen.hpp"
#include "common/text.hpp"
#include "config.hpp"
#include "games.hpp"
#include "discover.hpp"
#include "error_texts.hpp"
#include "generate.hpp"
#include "graph.hpp"
#include "graph_check.hpp"
#include "rom.hpp"

namespace {

using namespace ostrel;

// Discovery's own limit is sized for real games and takes minutes on a
// crafted ROM under the sanitizers; the discovery target tests the limit.
constexpr std::size_t MAX_STATES = 200'000;
constexpr std::size_t MAX_BANKS = 4;

[[noreturn]] void finding(std::string_view what, std::string_view text) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(), static_cast<int>(text.size()),
                 text.data());
    std::abort();
}

void require(bool ok, std::string_view what, std::string_view text) {
    if (!ok) finding(what, text);
}

template <std::size_t N>
void expect_error(const std::array<std::string_view, N>& known, std::string_view what, std::string_view text) {
    if (!fuzz::any_glob(known, text)) finding(what, text);
}

std::vector<std::uint8_t> shaped(const std::uint8_t* p, std::size_t n) {
    std::vector<std::uint8_t> image(p, p + std::min(n, MAX_BANKS * 0x8000));
    image.resize(std::max<std::size_t>(0x8000, (image.size() + 0x7FFF) & ~std::size_t{0x7FFF}), 0);
    if (image[0x7FFC] == 0 && image[0x7FFD] == 0) image[0x7FFD] = 0x80;
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* nul = std::find(data, data + size, 0);
    const std::string_view text(reinterpret_cast<const char*>(data), static_cast<std::size_t>(nul - data));
    const std::uint8_t* rest = nul == data + size ? nul : nul + 1;
    const std::size_t rest_size = static_cast<std::size_t>(data + size - rest);
    const std::uint8_t control = rest_size > 0 ? rest[0] : 0;
    const bool shape = control & 1;
    const std::uint8_t* bytes = rest_size > 0 ? rest + 1 : rest;
    const std::size_t n = rest_size > 0 ? rest_size - 1 : 0;

    auto cfg = config::Config::parse(text);
    if (!cfg) {
        expect_error(fuzz::CONFIG_ERRORS, "profile error", cfg.error());
        return 0;
    }
    auto rom = Rom::from_bytes(shape ? shaped(bytes, n) : std::vector<std::uint8_t>(bytes, bytes + n));
    if (!rom) {
        expect_error(fuzz::ROM_ERRORS, "ROM error", rom.error());
        return 0;
    }

    const std::vector<discover::Root> roots = generate::default_roots(*rom, *cfg);
    auto d = discover::discover(*rom, *cfg, roots, MAX_STATES);
    if (!d) {
        expect_error(fuzz::DISCOVER_ERRORS, "discovery error", d.error());
        return 0;
    }
    std::vector<std::uint32_t> addrs;
    for (const auto& root : roots) addrs.push_back(root.first);
    const Graph g = Graph::build(*d, addrs);
    if (auto faults = test::graph_faults(*d, g, addrs); !faults.empty()) finding("graph", faults.front());

    // The port's road, which runs discovery again (within the limit above).
    GameProfile profile;
    profile.origin = "fuzz.toml";
    profile.config = std::string(text);
    profile.crc32 = (control & 4) && cfg->game ? cfg->game->crc32 : rom->crc32();
    if (control & 2) {
        std::string c;
        for (const config::Hook& h : cfg->hooks) c += fmt::format("int {}(Cpu *c) {{ (void)c; return 0; }}\n", h.call);
        profile.sources.push_back(Source{"hooks.c", c});
    }
    auto gen = generate::generate_sources(shape ? rom->bytes() : std::span<const std::uint8_t>(bytes, n), profile);
    if (!gen) {
        expect_error(fuzz::GENERATE_ERRORS, "generation error", gen.error());
        return 0;
    }
    const FullOutput& out = gen->output;
    require(out.functions == g.functions.size(), "output", "function count");
    const auto& src = gen->sources;
    require(src.size() >= 2 && src[0].name == "snes_funcs.h" && src[1].name == "snes_entry.c", "sources", "order");
    std::size_t i = 2;
    for (const auto& [bank, t] : out.banks) {
        require(i < src.size() && src[i].name == fmt::format("rom_{:02X}.c", bank) && src[i].text == t, "sources",
                "bank files");
        ++i;
    }
    require(src.size() == i + profile.sources.size(), "sources", "game files");
    for (std::size_t k = 0; k < i; ++k) {
        const std::string& t = src[k].text;
        require(t.starts_with(codegen::BANNER) && t.ends_with("\n") && is_utf8(t), src[k].name, "banner, end or UTF-8");
    }
    for (const Unsupported& u : out.unsupported)
        require(g.functions.contains(u.entry) && !u.message.empty(), "stub", u.message);
    return 0;
}
