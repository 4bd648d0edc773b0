// Generation benchmark: makes the discovery benchmark's synthetic ROM
// (seeded), generates the C of the whole game in memory as `codegen --all`
// does, and prints wall time, peak memory, and the lines and bytes of C and
// the largest function; with --write it writes the source tree, for
// compile_tree.py to time the compilers on it.
//
//   codegen_bench [--seed N] [--banks N] [--write DIR]
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "generate.hpp"
#include "platform/platform.hpp"
#include "rom.hpp"
#include "synth_rom.hpp"

using namespace ostrel;

namespace {

int fail(const std::string& text) {
    platform::write_stderr("codegen_bench: " + text + "\n");
    return 1;
}

// The longest function of a generated text in lines, and its first line.
std::pair<std::size_t, std::string> longest_function(const std::string& text) {
    std::pair<std::size_t, std::string> best{0, ""};
    std::size_t start = std::string::npos, line = 0, at = 0;
    std::string name;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view l(text.data() + at, end - at);
        if (l.starts_with("void ") || l.starts_with("static void ") || l.starts_with("int ")) {
            start = line;
            name = std::string(l);
        } else if (l == "}" && start != std::string::npos) {
            if (line - start + 1 > best.first) best = {line - start + 1, name};
            start = std::string::npos;
        }
        ++line;
        at = end + 1;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    auto args = bench::parse_synth_args(argc, argv);
    if (!args) return fail(args.error());
    const auto [seed, banks, write_dir] = *args;

    const bench::SynthRom synth = bench::make_synth_rom(seed, banks);
    auto rom = Rom::from_bytes(synth.image);
    if (!rom) return fail(rom.error());
    auto cfg = config::Config::parse(synth.profile);
    if (!cfg) return fail("synthetic.toml: " + cfg.error());

    const auto start = std::chrono::steady_clock::now();
    auto g = generate::generate_with_config(*rom, *cfg, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!g) return fail(g.error());
    const auto peak = platform::peak_memory();

    std::size_t bytes = 0;
    for (const Source& s : g->sources) bytes += s.text.size();
    std::pair<std::size_t, std::string> longest{0, ""};
    // The entry file's dispatch is one function with a case for every
    // function of the game: the compilers' hardest.
    for (const auto& [bank, text] : g->output.banks) longest = std::max(longest, longest_function(text));
    longest = std::max(longest, longest_function(g->output.entry));
    const std::string mib = peak ? fmt::format("{} MiB", *peak / (1024 * 1024)) : std::string("unknown");
    platform::write_stdout(fmt::format(
        "synthetic ROM: {} KiB, seed {}\n"
        "generation: {} functions, {} stubs, {} bank files\n"
        "wall time: {:.3f} s\npeak memory: {}\n"
        "C: {} lines (header and banks), {} bytes (all generated files)\n"
        "longest function: {} lines ({})\n",
        synth.image.size() / 1024, seed, g->output.functions, g->output.unsupported.size(), g->output.banks.size(),
        seconds, mib, g->lines(), bytes, longest.first, longest.second));
    platform::flush_stdout();
    if (!write_dir.empty()) {
        auto lines = generate::write_sources(*g, write_dir);
        if (!lines) return fail(lines.error());
    }
    return 0;
}
