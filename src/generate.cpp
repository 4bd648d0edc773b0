#include "generate.hpp"

namespace ostrel::generate {

std::vector<discover::Root> default_roots(const Rom& rom, const config::Config& cfg) {
    std::vector<discover::Root> roots;
    for (const config::Entry& e : cfg.entries) roots.emplace_back(e.addr, e.flags);
    if (roots.empty()) roots.emplace_back(rom.vectors().emu_reset, Flags::RESET);
    return roots;
}

}  // namespace ostrel::generate
