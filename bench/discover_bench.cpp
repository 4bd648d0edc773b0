// Discovery benchmark: makes a synthetic ROM (seeded), runs discovery from
// its reset vector with its profile, checks every instruction and width
// against what the generator emitted, and prints wall time and peak memory;
// then the same for building the graph of blocks and functions.
//
//   discover_bench [--seed N] [--banks N] [--write DIR]
//
// --write keeps the ROM, its profile and the manifest (address, widths,
// length of every instruction) in DIR.
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "config.hpp"
#include "discover.hpp"
#include "disasm.hpp"
#include "generate.hpp"
#include "graph.hpp"
#include "platform/platform.hpp"
#include "rom.hpp"
#include "synth_rom.hpp"

using namespace ostrel;

namespace {

// Prints the message on standard error under the benchmark's name and returns 1, the status main
// gives for every failed step.
int fail(const std::string& text) {
    platform::write_stderr("discover_bench: " + text + "\n");
    return 1;
}

// A set flag means an 8-bit register, so both set print "M8 X8" and both clear print "M16 X16";
// the manifest file and the difference reports share this form.
std::string widths_text(Flags f) { return fmt::format("M{} X{}", f.m ? 8 : 16, f.x ? 8 : 16); }

}  // namespace

int main(int argc, char** argv) {
    auto args = bench::parse_synth_args(argc, argv);
    if (!args) return fail(args.error());
    const auto [seed, banks, write_dir] = *args;

    const bench::SynthRom synth = bench::make_synth_rom(seed, banks);
    // The ROM, profile and manifest are written before discovery runs, so they stay on disk for a
    // rerun even when discovery or the checks below fail.
    if (!write_dir.empty()) {
        std::string manifest;
        // One line per emitted instruction: its address, its widths and its length in bytes, such
        // as an address followed by "M8 X16 3".
        for (const auto& e : synth.manifest)
            manifest += fmt::format("{} {} {}\n", disasm::fmt_addr(e.addr), widths_text(e.widths), e.len);
        if (auto r = platform::create_dirs(write_dir); !r) return fail(r.error().text());
        for (const auto& [name, text] : {std::pair<std::string, std::string>{"synthetic.toml", synth.profile},
                                         {"synthetic.manifest", manifest}})
            if (auto r = platform::write_file(write_dir + "/" + name, text); !r) return fail(r.error().text());
        if (auto r = platform::write_file(write_dir + "/synthetic.sfc", synth.image); !r) return fail(r.error().text());
    }
    auto rom = Rom::from_bytes(synth.image);
    if (!rom) return fail(rom.error());
    // The written profile says what the benchmark configures.
    auto profile = config::Config::parse(synth.profile);
    if (!profile) return fail("synthetic.toml: " + profile.error());
    // Discovery below runs with synth.cfg, not with the parsed profile, so this check stops the
    // run when the profile text would give other tables, inline helpers or helper exits than the
    // configuration that is measured.
    if (profile->tables != synth.cfg.tables || profile->inline_helpers != synth.cfg.inline_helpers ||
        profile->helper_exits != synth.cfg.helper_exits)
        return fail("synthetic.toml does not give the configuration discovery runs with");

    // Both clocks start just before discovery, so making the ROM, writing files and parsing the
    // profile stay out of the timings.
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    auto result = discover::discover(*rom, synth.cfg, generate::default_roots(*rom, synth.cfg));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    if (!result) return fail(result.error());
    const Discovery& d = *result;

    std::size_t wrong = 0;
    // Counts every difference but prints only the first ten; the full count goes in the summary
    // and makes the exit status 1.
    auto report = [&](const std::string& text) {
        if (++wrong <= 10) platform::write_stderr(text + "\n");
    };
    for (const auto& e : synth.manifest) {
        auto ins = d.instrs.find(e.addr);
        // Each emitted instruction must be found at its address with the same length and the same
        // M and X widths as the generator used.
        if (ins == d.instrs.end()) {
            report(fmt::format("{} not discovered", disasm::fmt_addr(e.addr)));
        } else if (ins->second.len != e.len || d.flags.at(e.addr) != e.widths) {
            report(fmt::format("{} decoded as {} with {}, emitted with {}", disasm::fmt_addr(e.addr), ins->second.text(),
                               widths_text(d.flags.at(e.addr)), widths_text(e.widths)));
        }
    }
    // A count mismatch also catches instructions discovered where nothing was emitted, which the
    // loop over the manifest cannot see.
    if (d.instrs.size() != synth.manifest.size())
        report(fmt::format("{} instructions discovered, {} emitted", d.instrs.size(), synth.manifest.size()));
    // Any conflict, unresolved target, call without return or unpaired PLP adds one difference, so
    // it alone fails the run.
    if (!d.flag_conflicts.empty() || !d.unresolved.empty() || !d.calls_without_return.empty() || !d.untracked_plp.empty())
        report(fmt::format("{} conflicts, {} unresolved, {} calls without return, {} unpaired PLP", d.flag_conflicts.size(),
                           d.unresolved.size(), d.calls_without_return.size(), d.untracked_plp.size()));

    // Read before the graph is built, so this is the peak of discovery; the reading after
    // Graph::build covers both steps.
    const auto peak = platform::peak_memory();
    std::vector<std::uint32_t> roots;
    // Graph::build takes only the root addresses, the first member of each default root.
    for (const auto& root : generate::default_roots(*rom, synth.cfg)) roots.push_back(root.first);
    const auto graph_start = std::chrono::steady_clock::now();
    const Graph g = Graph::build(d, roots);
    const double graph_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - graph_start).count();
    const auto graph_peak = platform::peak_memory();
    // Whole MiB, rounded down by the integer division: 1.5 MiB prints "1 MiB".
    auto mib = [](std::optional<std::size_t> bytes) {
        return bytes ? fmt::format("{} MiB", *bytes / (1024 * 1024)) : std::string("unknown");
    };
    platform::write_stdout(fmt::format(
        "synthetic ROM: {} KiB, seed {}, {} functions, {} tables, {} inline helpers\n"
        "discovery: {} instructions, {} edges, {} transitions, max stack {}\n"
        "wall time: {:.3f} s (processor time {:.3f} s)\npeak memory: {}\nmanifest: {}\n"
        "graph: {} functions, {} blocks, {} diagnostics, {:.3f} s, peak memory {}\n",
        synth.image.size() / 1024, seed, synth.functions, synth.cfg.tables.size(), synth.cfg.inline_helpers.size(),
        d.instrs.size(), d.edges.size(), d.transitions.size(), d.max_stack, seconds, cpu_seconds,
        mib(peak), wrong ? fmt::format("{} differences", wrong) : std::string("every instruction and width agrees"),
        g.functions.size(), g.blocks.size(), g.diagnostics.size(), graph_seconds, mib(graph_peak)));
    platform::flush_stdout();
    return wrong ? 1 : 0;
}
