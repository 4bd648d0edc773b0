/*
 * Turns a ROM and a game profile into generated C sources held in memory, and writes complete
 * source trees to disk. generate_sources checks the ROM's CRC against the profile, parses the TOML
 * and checks that each hook's function appears in a .c file, then calls generate_with_config. That
 * function runs emit_all, which chains discovery, the call graph and the configured emitter, and
 * names the output as files ahead of the game's own files. write_sources writes the embedded
 * runtime texts first and the generated files after them.
 */
#include "generate.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "graph.hpp"
#include "platform/platform.hpp"

namespace ostrel {

// Counts only the header and the bank files; snes_entry.c and the game's own files are left out.
std::size_t Generated::lines() const {
    std::size_t n = generate::count_lines(output.header);
    for (const auto& [bank, text] : output.banks) n += generate::count_lines(text);
    return n;
}

}  // namespace ostrel

namespace ostrel::generate {

std::string to_crlf(std::string_view text) {
    std::string out;
    // Reserves about one extra byte per 16 for the added carriage returns; the string still grows
    // beyond that if needed.
    out.reserve(text.size() + text.size() / 16);
    for (char ch : text) {
        if (ch == '\r') continue;
        // A CR already present was skipped just above, so "a\r\nb\n" becomes "a\r\nb\r\n" with no
        // doubled CR.
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

std::vector<discover::Root> default_roots(const Rom& rom, const config::Config& cfg) {
    std::vector<discover::Root> roots;
    for (const config::Entry& e : cfg.entries) roots.emplace_back(e.addr, e.flags);
    // When the configuration lists entries, they replace the vector roots entirely.
    if (!roots.empty()) return roots;
    // The console jumps to each interrupt vector it takes, and the runtime
    // enters a handler with its root's widths, here both 8-bit. BRK and COP stop the run, so
    // their vectors are no roots; nor is a vector outside the ROM (zero, or
    // a handler in RAM).
    const Vectors v = rom.vectors();
    roots.emplace_back(v.emu_reset, Flags::RESET);
    for (std::uint16_t vec : {v.native_nmi, v.native_irq, v.emu_nmi, v.emu_irq}) {
        // Checks against every root kept so far, so when native_nmi and emu_nmi hold the same
        // address, it is added once.
        const bool known = std::ranges::any_of(roots, [&](const discover::Root& r) { return r.first == vec; });
        if (vec >= 0x8000 && !known) roots.emplace_back(vec, Flags::RESET);
    }
    return roots;
}

namespace {

// The emitter's whole output; the discovery and the graph it reads are gone
// when it returns, before the texts are copied into the sources.
Result<FullOutput> emit_all(const Rom& rom, const config::Config& cfg) {
    const std::vector<discover::Root> roots = default_roots(rom, cfg);
    auto found = discover::discover(rom, cfg, roots);
    if (!found) return err(std::move(found).error());
    std::vector<std::uint32_t> addrs;
    addrs.reserve(roots.size());
    for (const auto& [addr, flags] : roots) addrs.push_back(addr);
    // The graph takes only the root addresses, without their widths.
    const Graph graph = Graph::build(*found, addrs);

    // Each setup step can fail, and returns its own error unchanged; options and the voice mask
    // cannot fail.
    auto hooked = Emitter(*found, graph).with_hooks(cfg.hooks);
    if (!hooked) return err(std::move(hooked).error());
    auto resumed = std::move(*hooked).with_options(cfg.options).with_resume(cfg.resume);
    if (!resumed) return err(std::move(resumed).error());
    const Emitter emitter = std::move(*resumed).with_audio_sfx_mask(cfg.audio_sfx_mask).with_roots(roots);
    return emitter.generate_all();
}

}  // namespace

Result<Generated> generate_with_config(const Rom& rom, const config::Config& cfg, const std::vector<Source>& game) {
    auto output = emit_all(rom, cfg);
    if (!output) return err(std::move(output).error());
    Generated g;
    g.output = std::move(*output);
    g.warnings = discover::outside_rom(rom, cfg);
    // Reserves space for the header, the entry file, one file per bank and the game's own files.
    g.sources.reserve(2 + g.output.banks.size() + game.size());
    g.sources.push_back(Source{"snes_funcs.h", g.output.header});
    g.sources.push_back(Source{"snes_entry.c", g.output.entry});
    // Bank numbers are written as two upper-case hexadecimal digits, so bank 0x1A becomes
    // rom_1A.c.
    for (const auto& [bank, text] : g.output.banks) g.sources.push_back(Source{fmt::format("rom_{:02X}.c", bank), text});
    for (const Source& s : game) g.sources.push_back(Source{"game/" + s.name, s.text});
    return g;
}

Result<Generated> generate_sources(std::span<const std::uint8_t> rom_bytes, const GameProfile& profile) {
    auto rom = Rom::from_bytes(std::vector<std::uint8_t>(rom_bytes.begin(), rom_bytes.end()));
    if (!rom) return err(std::move(rom).error());
    // The CRC is taken from the ROM after Rom::from_bytes has read it, so it is checked before any
    // parse or generation work.
    if (rom->crc32() != profile.crc32)
        return err(fmt::format("{}: the ROM has CRC32 {:08X}, the profile is for CRC32 {:08X} ({})", profile.origin,
                               rom->crc32(), profile.crc32, profile.name));
    auto cfg = config::Config::parse(profile.config);
    if (!cfg) return err(fmt::format("{}: {}", profile.origin, cfg.error()));
    for (const config::Hook& h : cfg->hooks) {
        // This is a plain text search: any occurrence of "void name(" or "int name(" in a .c file
        // counts as a definition, and .h files are not searched.
        const std::string as_void = fmt::format("void {}(", h.call), as_int = fmt::format("int {}(", h.call);
        const bool defined = std::any_of(profile.sources.begin(), profile.sources.end(), [&](const Source& s) {
            return s.name.ends_with(".c") &&
                   (s.text.find(as_void) != std::string::npos || s.text.find(as_int) != std::string::npos);
        });
        if (!defined)
            return err(fmt::format("{}: the hook at {:06X} calls `{}`, which no .c file of the game defines (void {}(Cpu *c))",
                                   profile.origin, h.addr, bounded(h.call), bounded(h.call)));
    }
    auto g = generate_with_config(*rom, *cfg, profile.sources);
    // Generation errors are prefixed with the profile's origin, as are the parse and hook errors
    // above.
    if (!g) return err(fmt::format("{}: {}", profile.origin, g.error()));
    return g;
}

std::size_t count_lines(std::string_view text) {
    // memchr runs over the long lines of a hundred megabytes of C far faster
    // than a loop over each byte.
    std::size_t n = 0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
        ++n;
        at = static_cast<const char*>(found) + 1;
    }
    // "a\nb" counts 2, "a\n" counts 1 and "" counts 0.
    if (!text.empty() && text.back() != '\n') ++n;
    return n;
}

std::vector<Source> runtime_files() {
    auto src = [](std::string_view name, std::string_view text) { return Source{std::string(name), std::string(text)}; };
    return {
        src("snes_rt.h", RUNTIME_HEADER),
        src("snes_headless.c", HEADLESS_RUNTIME),
        src("snes_core.inc", RUNTIME_CORE),
        src("snes_ppu.inc", RUNTIME_PPU),
        src("snes_spc.inc", RUNTIME_SPC),
        src("snes_state.inc", RUNTIME_STATE),
        src("play/snes_play.c", PLAY_RUNTIME),
        src("play/play_cfg.h", PLAY_CFG),
        src("play/play_ui.h", PLAY_UI),
        src("play/play_i18n.h", PLAY_I18N),
        src("play/play_gl.h", PLAY_GL),
        src("play/play_icon.h", PLAY_ICON),
        src("play/play_state.h", PLAY_STATE),
        src("play/play_touch.h", PLAY_TOUCH),
        src("play/play_view.h", PLAY_VIEW),
        src("play/play_menu.h", PLAY_MENU),
        src("play/play_perf.h", PLAY_PERF),
        Source{"build_play.bat", to_crlf(BUILD_PLAY_BAT)},
    };
}

Result<void> write_files(const std::vector<Source>& files, const std::string& dir) {
    for (const Source& f : files) {
        std::string name = f.name;
        // Converts "/" to the system separator, so "play/snes_play.c" becomes a file inside a play
        // folder on any system.
        std::replace(name.begin(), name.end(), '/', path::separator);
        const std::string file = path::join(dir, name);
        // A name with no folder part has an empty or missing parent, and no folder is made for it.
        if (auto parent = path::parent(file); parent && !parent->empty()) {
            const std::string folder(*parent);
            if (auto made = platform::create_dirs(folder); !made) return err(platform::path_error(folder, made.error()));
        }
        if (auto written = platform::write_file(file, f.text); !written)
            return err(platform::path_error(file, written.error()));
    }
    return {};
}

Result<std::size_t> write_sources(const Generated& g, const std::string& dir) {
    if (auto made = platform::create_dirs(dir); !made) return err(platform::path_error(dir, made.error()));
    // The runtime files go first; a generated file with the same name would then overwrite its
    // runtime counterpart.
    if (auto written = write_files(runtime_files(), dir); !written) return err(std::move(written).error());
    if (auto written = write_files(g.sources, dir); !written) return err(std::move(written).error());
    // The returned count is Generated::lines, not the number of files written.
    return g.lines();
}

}  // namespace ostrel::generate
