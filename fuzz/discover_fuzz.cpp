// Fuzz target of code discovery: random ROM bytes with a small random
// configuration (entries, not-code and no-return addresses, width
// assumptions, jump and call tables, inline helpers). Discovery must end,
// stay within its limits and give a result that holds together, and so must
// the graph built from it.
//
// Input: one byte n, then n records of 12 bytes, then the ROM image (padded
// to whole banks, with its reset at 00:8000 when it has none).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "config.hpp"
#include "discover.hpp"
#include "generate.hpp"
#include "graph.hpp"
#include "graph_check.hpp"
#include "rom.hpp"

namespace {

using namespace ostrel;

// Mostly addresses in the ROM's code space (banks 00 to 03, offsets from
// 8000); with the top bit of the first byte any 24-bit address.
std::uint32_t addr_of(const std::uint8_t* p) {
    const std::uint32_t raw = static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    if (p[0] & 0x80) return raw;
    return (raw & 0x030000) | 0x8000 | (raw & 0x7FFF);
}

Flags flags_of(std::uint8_t b) { return Flags{(b & 2) != 0, (b & 1) != 0}; }

config::Config make_config(const std::uint8_t* p, std::size_t n) {
    config::Config cfg;
    for (std::size_t i = 0; i < n; ++i, p += 12) {
        const std::uint32_t a = addr_of(p + 1), b = addr_of(p + 4), c = addr_of(p + 7);
        const std::uint8_t d1 = p[10], d2 = p[11];
        config::Table t;
        t.count = d1 | ((d2 & 0x80) ? 0xFF00u : 0u);
        t.size = (d2 & 1) ? 3 : 2;
        t.bias = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[7]) | p[8] << 8 | p[9] << 16 |
                                           static_cast<std::uint32_t>(d2 & 0x40 ? 0xFF : 0) << 24);
        if (d2 & 0x20) t.bias = (d2 & 0x10) ? INT32_MIN : INT32_MAX;
        t.falls_through = (d2 & 4) != 0;
        switch (p[0] % 9) {
        case 0:
            cfg.entries.push_back({a, "", flags_of(d1)});
            break;
        case 1:
            cfg.not_code.insert(a);
            break;
        case 2:
            cfg.no_return.insert(a);
            break;
        case 3:
            cfg.assume[a] = flags_of(d1);
            break;
        case 4:
            t.kind = config::TableKind::Indirect;
            t.at = b;
            cfg.tables[a] = t;
            break;
        case 5:
            t.kind = config::TableKind::Split;
            t.split = config::Split{b, c, (d2 & 2) ? std::optional<std::uint32_t>(b ^ 0x100) : std::nullopt};
            cfg.tables[a] = t;
            break;
        case 6:
            t.kind = config::TableKind::Inline;
            cfg.tables[a] = t;
            break;
        default: {
            config::InlineHelper h;
            h.size = (d1 & 1) ? 3 : 2;
            if (d2 & 1) h.exit = b;
            cfg.inline_helpers[a] = h;
            break;
        }
        }
    }
    for (const auto& [a, h] : cfg.inline_helpers)
        if (h.exit) cfg.helper_exits.insert(*h.exit);
    return cfg;
}

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t n = data[0] % 16;
    if (size < 1 + n * 12) return 0;
    const config::Config cfg = make_config(data + 1, n);
    std::vector<std::uint8_t> image(data + 1 + n * 12, data + size);
    if (image.size() > 4 * 0x8000) image.resize(4 * 0x8000);
    // Whole banks, so that no copier header is taken off.
    image.resize(std::max<std::size_t>(0x8000, (image.size() + 0x7FFF) & ~std::size_t{0x7FFF}), 0);
    // A short input keeps its reset at 00:8000, so that it walks something.
    if (image[0x7FFC] == 0 && image[0x7FFD] == 0) image[0x7FFD] = 0x80;
    auto rom = Rom::from_bytes(std::move(image));
    require(rom.ok());

    const std::vector<discover::Root> roots = generate::default_roots(*rom, cfg);
    auto r = discover::discover(*rom, cfg, roots, 200000);
    if (!r.ok()) return 0;
    const Discovery& d = *r;
    for (const auto& [a, next] : d.fallthrough) require(d.instrs.contains(a));
    for (const auto& [a, ins] : d.instrs) require(ins.addr == a && d.flags.contains(a) && !cfg.not_code.contains(a));
    for (const auto& [a, es] : d.edges)
        for (const Edge& e : es) require(!cfg.not_code.contains(e.to) && e.to <= 0xFFFFFF);
    for (const auto& [a, fs] : d.flag_conflicts) require(fs.size() > 1 && fs.contains(d.flags.at(a)));
    for (const auto& [from, tos] : d.transitions) require(d.instrs.contains(from.first));
    require(d.max_stack <= discover::MAX_STACK + 2);

    std::vector<std::uint32_t> addrs;
    for (const auto& root : roots) addrs.push_back(root.first);
    require(test::graph_faults(d, Graph::build(d, addrs), addrs).empty());
    return 0;
}
