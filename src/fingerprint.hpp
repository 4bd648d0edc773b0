// The build fingerprint: everything that shapes a built game apart from the
// ROM, in eight hexadecimal digits. It is the second half of a build's cache
// key, so a change of the program, the runtime, the optimisation level or
// the profile gives the ROM a new build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "games.hpp"

namespace ostrel::port {

// The program's version, the first piece of every fingerprint.
inline constexpr std::string_view VERSION = "0.1.0";

// The CRC-32 of the pieces, each followed by one zero byte: the version,
// "fast" or "full", the runtime and player texts the build compiles (as
// they are written into the build folder), the source texts of the
// generator's seven modules as the program was built from them, the
// profile's TOML text, and each of its C files' name and text.
std::string fingerprint(bool fast, const GameProfile& profile);

// Eight lower-case hexadecimal digits with leading zeros.
std::string hex8(std::uint32_t value);

// The generator's own modules, each its .hpp followed by its .cpp, in the
// order the fingerprint takes them: codegen, discover, graph, disasm,
// opcodes, config, generate.
std::string module_text(std::size_t index);
inline constexpr std::size_t MODULE_COUNT = 7;

}  // namespace ostrel::port
