// The port's first build: port::build of the demo ROM and of a synthetic
// game of a real game's size (about 15,000 functions; the 4 MiB synthetic
// ROM of the other benchmarks is ten times a real game's code), with gcc
// on all processors and on two (the first build: bank files -Os, the entry
// file -O1, runtime and player -O2), gcc --fast (-O1) and tcc. Each row
// prints the wall time, the peak memory of the largest compiler process and
// the slowest files and the compilers' CPU time (user and system, summed
// over every call: what a row costs whatever else loads the machine), with
// the goals beside the synthetic game's rows.
//
//   build_bench DEMO_ROM WORK_DIR [--banks N]
//
// The compilers run through this program under the name "timed-cc", which
// times each call and notes its CPU time and memory in a log (BENCH_REAL
// the compiler, BENCH_LOG the log).
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "build.hpp"
#include "common/paths.hpp"
#include "games.hpp"
#include "generate.hpp"
#include "platform/platform.hpp"
#include "rom.hpp"
#include "synth_rom.hpp"

namespace {

using namespace ostrel;

int fail(const std::string& text) {
    platform::write_stderr("error: " + text + "\n");
    return 1;
}

// The compiler, timed: "ms<TAB>KiB<TAB>CPU ms<TAB>source" per call.
int timed_cc(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    auto done = platform::run(platform::Command{platform::env_var("BENCH_REAL").value_or("gcc"), args, {}, {}, {}, false});
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!done) return fail(done.error().text());
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::string source = "(link)";
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i + 1] == "-o" && args[i].ends_with(".c")) source = std::string(path::file_name(args[i]).value_or(""));
    if (auto log = platform::env_var("BENCH_LOG"))
        std::ofstream(*log, std::ios::app) << fmt::format(
            "{:.0f}\t{}\t{:.0f}\t{}\n", ms, usage.ru_maxrss,
            (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3,
            source);
    platform::write_stdout(done->out);
    platform::write_stderr(done->err);
    platform::flush_stdout();
    return done->code;
}

class Quiet final : public port::Reporter {
public:
    void status(std::string_view) override {}
    void error(std::string_view) override {}
    bool confirm(std::string_view) override { return false; }
    std::optional<std::string> choose_rom(std::string_view) override { return std::nullopt; }
    bool offer_download(const port::DownloadOffer&) override { return false; }
    void game_starting() override {}
};

// The machine's load over the last minute: what else ran beside a row.
double load_average() {
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

struct Row {
    const char* name;
    const char* compiler;
    bool fast;
    double goal_s;    // for the real-sized game; 0: none
    unsigned workers;  // the processors the build may use; 0: all
};

// The build's workers are the processors the process may run on: a row
// limited to n of them runs on the first n, and the next row on all again.
bool limit_processors(const cpu_set_t& all, unsigned n) {
    cpu_set_t set = all;
    if (n) {
        CPU_ZERO(&set);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < static_cast<int>(n); ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &set);
                ++taken;
            }
    }
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

int run_rows(const std::string& self, const std::string& demo_path, const std::string& work, std::size_t banks) {
    auto demo = Rom::load(demo_path);
    if (!demo) return fail(demo.error());
    auto demo_profile = GameProfile::from_text(
        fmt::format("[game]\nid = \"demo\"\nname = \"Demo\"\ncrc32 = \"{:08X}\"\n[[entry]]\naddr = \"00:8000\"\n"
                    "[[entry]]\naddr = \"00:8205\"\n[[entry]]\naddr = \"00:821A\"\n",
                    demo->crc32()),
        {}, "demo.toml");
    if (!demo_profile) return fail(demo_profile.error());
    const bench::SynthRom synth = bench::make_synth_rom(1, banks);
    auto synth_profile = GameProfile::from_text(synth.profile, {}, "synthetic.toml");
    if (!synth_profile) return fail(synth_profile.error());
    // The functions the generated C has, as a real game is counted.
    auto synth_c = generate::generate_sources(synth.image, *synth_profile);
    if (!synth_c) return fail(synth_c.error());
    const std::size_t functions = synth_c->output.functions;

    struct Game {
        std::string name;
        std::span<const std::uint8_t> rom;
        const GameProfile& profile;
        bool goals;
    };
    const Game games_[] = {
        {"demo", demo->bytes(), *demo_profile, false},
        {fmt::format("synthetic ({} banks, {} functions)", banks, functions), synth.image, *synth_profile, true},
    };
    // The first build: bank files -Os, the entry file -O1, the runtime and
    // the player -O2; --fast: -O1.
    const Row rows[] = {{"gcc", "gcc", false, 30, 0},
                        {"gcc, 2 workers", "gcc", false, 70, 2},
                        {"gcc --fast", "gcc", true, 0, 0},
                        {"tcc", "tcc", false, 10, 0}};
    cpu_set_t all;
    if (::sched_getaffinity(0, sizeof all, &all) != 0) return fail("the processors of the process are not known");
    const unsigned cores = static_cast<unsigned>(CPU_COUNT(&all));
    platform::write_stdout(fmt::format("port build: port::build on {} processors\n", cores));
    for (const Game& game : games_) {
        for (const Row& row : rows) {
            const std::string folder = path::join(work, "build");
            const std::string log = path::join(work, "calls.log");
            (void)platform::remove_tree(folder);
            (void)platform::remove_file(log);
            if (auto made = platform::create_dirs(folder); !made) return fail(made.error().text());
            ::setenv("BENCH_REAL", row.compiler, 1);
            ::setenv("BENCH_LOG", log.c_str(), 1);
            Quiet quiet;
            const port::BuildContext context{port::Compiler{port::Compiler::Kind::Cc, self}, port::Sdl2{}, quiet,
                                             game.profile, game.rom, row.fast};
            if (!limit_processors(all, row.workers)) return fail("the processors cannot be limited");
            const auto start = std::chrono::steady_clock::now();
            auto built = port::build(context, folder);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!limit_processors(all, 0)) return fail("the processors cannot be given back");
            if (!built) return fail(fmt::format("{} with {}: {}", game.name, row.name, built.error()));
            std::vector<std::tuple<double, long, std::string>> calls;
            double cpu_ms = 0;
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);) {
                std::size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
                calls.emplace_back(std::stod(line.substr(0, a)), std::stol(line.substr(a + 1, b - a - 1)),
                                   line.substr(c + 1));
                cpu_ms += std::stod(line.substr(b + 1, c - b - 1));
            }
            std::sort(calls.rbegin(), calls.rend());
            long peak_kib = 0;
            for (const auto& c : calls) peak_kib = std::max(peak_kib, std::get<1>(c));
            std::string slowest;
            for (std::size_t i = 0; i < std::min<std::size_t>(3, calls.size()); ++i)
                slowest += fmt::format("{}{} {:.1f} s", i ? ", " : "", std::get<2>(calls[i]), std::get<0>(calls[i]) / 1000);
            const std::string goal =
                game.goals && row.goal_s > 0
                    ? fmt::format("  (goal {}: {:.0f} s or less: {})",
                                  row.workers ? fmt::format("with {} workers", row.workers) : std::string("on 8 cores"),
                                  row.goal_s, seconds <= row.goal_s ? "met" : "not met")
                    : "";
            platform::write_stdout(
                fmt::format("{}, {}: {:.1f} s{}\n  compilers' CPU time {:.1f} s (load {:.1f}); largest compiler "
                            "process {} MiB; slowest: {}\n",
                            game.name, row.name, seconds, goal, cpu_ms / 1000, load_average(), peak_kib / 1024, slowest));
            platform::flush_stdout();
        }
    }
    (void)platform::remove_tree(path::join(work, "build"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::init_process();
    std::vector<std::string> args = platform::arguments(argc, argv);
    if (path::file_stem(args[0]) == "timed-cc") return timed_cc(std::vector<std::string>(args.begin() + 1, args.end()));
    if (args.size() != 3 && !(args.size() == 5 && args[3] == "--banks"))
        return fail("usage: build_bench DEMO_ROM WORK_DIR [--banks N]");
    std::size_t banks = args.size() == 5 ? std::strtoul(args[4].c_str(), nullptr, 10) : 18;
    // The compilers run in the build folder, so every path is absolute.
    auto work = platform::absolute(args[2]);
    if (!work) return fail(work.error().text());
    args[2] = *work;
    if (auto made = platform::create_dirs(args[2]); !made) return fail(made.error().text());
    // The compilers are called through this program under its timing name.
    const std::string self = path::join(args[2], "timed-cc");
    (void)platform::remove_file(self);
    auto exe = platform::executable_path();
    if (!exe || !platform::copy_file(*exe, self)) return fail("cannot copy the benchmark program");
    std::filesystem::permissions(self, std::filesystem::perms::owner_all);
    int code = run_rows(self, args[1], args[2], banks);
    platform::flush_stdout();
    return code;
}
