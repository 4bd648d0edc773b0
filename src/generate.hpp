// From a ROM and its configuration to the generated sources, and the writing
// of a whole source tree: the runtime and player texts the program carries,
// then the generated C.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codegen.hpp"
#include "common/result.hpp"
#include "config.hpp"
#include "discover.hpp"
#include "games.hpp"
#include "rom.hpp"

namespace ostrel {

// The generated C of one game, held until it is written or compiled.
struct Generated {
    // snes_funcs.h, snes_entry.c, rom_BB.c by bank, then game/<file> for each
    // of the game's own C files.
    std::vector<Source> sources;
    FullOutput output;
    // What the profile names outside the ROM, one "warning: ..." line each.
    std::vector<std::string> warnings;

    // The lines of snes_funcs.h and of the bank files.
    std::size_t lines() const;
};

}  // namespace ostrel

namespace ostrel::generate {

// The configuration's entries in their order with their widths, or, when it
// has none, the emulation reset vector in bank 00 and after it the native
// NMI and IRQ and the emulation NMI and IRQ vectors that point into the ROM
// (each address once), all with both widths 8-bit.
std::vector<discover::Root> default_roots(const Rom& rom, const config::Config& cfg);

// The whole generated C of a game from a ROM and a configuration, in memory:
// discovery from default_roots, the graph, the emitter set up with the
// configuration's hooks, options, resume block and voice mask, and its
// whole-ROM output named as files; `game` (the profile's own C files) follows
// under "game/". Does not check that the configuration is the ROM's. Errors:
// discovery's, and the hooks' and resume block's, unchanged.
Result<Generated> generate_with_config(const Rom& rom, const config::Config& cfg, const std::vector<Source>& game);

// The port's road from a ROM file's bytes (a copier header may be in front)
// and the game's profile: refuses a ROM that is not the profile's, a profile
// that does not parse and a hook whose C function no .c file of the profile
// defines; the errors name the profile's origin.
Result<Generated> generate_sources(std::span<const std::uint8_t> rom_bytes, const GameProfile& profile);

// The lines of a text: its line feeds, and one more for a last line without
// one.
std::size_t count_lines(std::string_view text);

// The runtime and player texts, exactly as under runtime/ (built into the
// program from those files).
extern const std::string_view RUNTIME_HEADER;
extern const std::string_view HEADLESS_RUNTIME;
extern const std::string_view RUNTIME_CORE;
extern const std::string_view RUNTIME_PPU;
extern const std::string_view RUNTIME_SPC;
extern const std::string_view RUNTIME_STATE;
extern const std::string_view PLAY_RUNTIME;
extern const std::string_view PLAY_CFG;
extern const std::string_view PLAY_UI;
extern const std::string_view PLAY_I18N;
extern const std::string_view PLAY_GL;
extern const std::string_view PLAY_ICON;
extern const std::string_view PLAY_STATE;
extern const std::string_view PLAY_TOUCH;
extern const std::string_view PLAY_VIEW;
extern const std::string_view PLAY_MENU;
extern const std::string_view PLAY_PERF;
extern const std::string_view BUILD_PLAY_BAT;

// Every carriage return removed, then every line feed made CR LF: the
// Windows command interpreter wants CRLF, and a checkout may give either.
std::string to_crlf(std::string_view text);

// The fifteen runtime and player files in the order they are written, under
// their names in a written tree. build_play.bat gets CRLF line ends, whatever
// the checkout gave it; every other text is unchanged.
std::vector<Source> runtime_files();

// Writes each source into `dir` (names use '/'), making the folders a name
// needs and replacing files that are there. The first failure ends it:
// "{path}: {system error}".
Result<void> write_files(const std::vector<Source>& files, const std::string& dir);

// Makes `dir` with its parents, writes the runtime files and then the
// generated sources into it; the lines of generated C, or the first error.
// Files written before an error stay.
Result<std::size_t> write_sources(const Generated& g, const std::string& dir);

}  // namespace ostrel::generate
