#include "generate.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "platform/platform.hpp"

namespace ostrel {

std::size_t Generated::lines() const {
    std::size_t n = generate::count_lines(output.header);
    for (const auto& [bank, text] : output.banks) n += generate::count_lines(text);
    return n;
}

}  // namespace ostrel

namespace ostrel::generate {

namespace {

std::string io_error(std::string_view p, const platform::IoError& e) {
    return fmt::format("{}: {}", path::display(p), e.text());
}

}  // namespace

std::string to_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char ch : text) {
        if (ch == '\r') continue;
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

std::vector<discover::Root> default_roots(const Rom& rom, const config::Config& cfg) {
    std::vector<discover::Root> roots;
    for (const config::Entry& e : cfg.entries) roots.emplace_back(e.addr, e.flags);
    if (roots.empty()) roots.emplace_back(rom.vectors().emu_reset, Flags::RESET);
    return roots;
}

std::size_t count_lines(std::string_view text) {
    std::size_t n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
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
        Source{"build_play.bat", to_crlf(BUILD_PLAY_BAT)},
    };
}

Result<void> write_files(const std::vector<Source>& files, const std::string& dir) {
    for (const Source& f : files) {
        std::string name = f.name;
        std::replace(name.begin(), name.end(), '/', path::separator);
        const std::string file = path::join(dir, name);
        if (auto parent = path::parent(file); parent && !parent->empty()) {
            const std::string folder(*parent);
            if (auto made = platform::create_dirs(folder); !made) return err(io_error(folder, made.error()));
        }
        if (auto written = platform::write_file(file, f.text); !written)
            return err(io_error(file, written.error()));
    }
    return {};
}

Result<std::size_t> write_sources(const Generated& g, const std::string& dir) {
    if (auto made = platform::create_dirs(dir); !made) return err(io_error(dir, made.error()));
    if (auto written = write_files(runtime_files(), dir); !written) return err(std::move(written).error());
    if (auto written = write_files(g.sources, dir); !written) return err(std::move(written).error());
    return g.lines();
}

}  // namespace ostrel::generate
