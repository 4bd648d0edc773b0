// Small games for the emitter's tests: code placed at addresses, the roots
// and the profile, and the discovery, graph and emitter made of them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codegen.hpp"
#include "config.hpp"
#include "discover.hpp"
#include "graph.hpp"
#include "rom_builder.hpp"

namespace ostrel::test {

struct Code {
    std::uint32_t addr = 0;
    std::vector<std::uint8_t> bytes;
};

// Roots at `addr`, each with 8-bit M and X.
inline std::vector<discover::Root> roots8(std::initializer_list<std::uint32_t> addrs) {
    std::vector<discover::Root> out;
    for (std::uint32_t a : addrs) out.emplace_back(a, Flags::RESET);
    return out;
}

// The emitter borrows the discovery and graph kept here, so a fixture stays
// where it was made.
class EmitFixture {
public:
    EmitFixture(const std::vector<Code>& code, std::vector<discover::Root> roots, config::Config cfg = {},
                std::size_t banks = 1)
        : rom_(place(code, banks)), cfg_(std::move(cfg)), roots_(std::move(roots)),
          d_(discover::discover(rom_, cfg_, roots_).value()), g_(Graph::build(d_, addresses(roots_))) {}
    EmitFixture(const EmitFixture&) = delete;
    EmitFixture& operator=(const EmitFixture&) = delete;

    // The emitter set up as the generation driver does, without options.
    Result<Emitter> emitter() const {
        auto e = Emitter(d_, g_).with_hooks(cfg_.hooks);
        if (!e) return e;
        auto r = std::move(*e).with_resume(cfg_.resume);
        if (!r) return r;
        return std::move(*r).with_roots(roots_);
    }

    const Discovery& discovery() const { return d_; }
    const Graph& graph() const { return g_; }

private:
    static Rom place(const std::vector<Code>& code, std::size_t banks) {
        RomBuilder b(banks);
        for (const Code& c : code) b.at(c.addr, c.bytes);
        return b.build();
    }
    static std::vector<std::uint32_t> addresses(const std::vector<discover::Root>& roots) {
        std::vector<std::uint32_t> out;
        for (const auto& r : roots) out.push_back(r.first);
        return out;
    }

    Rom rom_;
    config::Config cfg_;
    std::vector<discover::Root> roots_;
    Discovery d_;
    Graph g_;
};

}  // namespace ostrel::test
