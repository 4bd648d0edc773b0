// From a ROM and its configuration to the generated sources. So far: the
// roots that the analysing commands and code generation start from.
#pragma once

#include <vector>

#include "config.hpp"
#include "discover.hpp"
#include "rom.hpp"

namespace ostrel::generate {

// The configuration's entries in their order with their widths, or, when it
// has none, the emulation reset vector in bank 00 with both widths 8-bit.
std::vector<discover::Root> default_roots(const Rom& rom, const config::Config& cfg);

}  // namespace ostrel::generate
