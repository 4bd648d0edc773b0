// The pieces of a cached game's start, each timed in this process as the
// port request does them: the compiler probes (the compilers asked for
// their version until one answers) and SDL2's (sdl2-config), the profile
// loading (twice: once to
// see whether a build is needed, once for the run) and the two build
// fingerprints of the game's profile. Run from a folder whose games/ holds
// the game's profile; prints the median of each over RUNS runs.
//
//   start_parts ROM CACHE RUNS
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fingerprint.hpp"
#include "games.hpp"
#include "platform/platform.hpp"
#include "reporter.hpp"
#include "request.hpp"
#include "rom.hpp"

namespace {

using namespace ostrel;

double median_ms(int runs, const std::function<void()>& piece) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        piece();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int run(const std::vector<std::string>& args) {
    if (args.size() != 4) {
        platform::write_stderr("usage: start_parts ROM CACHE RUNS\n");
        return 2;
    }
    auto rom = Rom::load(args[1]);
    auto profiles = games::load_profiles({});
    if (!rom || !profiles) {
        platform::write_stderr("error: the ROM or the profiles cannot be loaded\n");
        return 1;
    }
    const GameProfile* profile = nullptr;
    for (const GameProfile& p : profiles->profiles)
        if (p.crc32 == rom->crc32()) profile = &p;
    if (!profile) {
        platform::write_stderr("error: no profile for the ROM\n");
        return 1;
    }
    const int runs = std::max(1, std::atoi(args[3].c_str()));
    port::ConsoleReporter reporter;
    const double probes = median_ms(runs, [&] {
        (void)port::find_compiler(std::nullopt, args[2], false, false, reporter, std::nullopt);
    });
    const double sdl2 = median_ms(runs, [] { (void)port::find_sdl2(std::nullopt); });
    const double loading = median_ms(runs, [] {
        for (int i = 0; i < 2; ++i) (void)games::load_profiles({});
    });
    const double fingerprints = median_ms(runs, [&] {
        for (int i = 0; i < 2; ++i) (void)port::fingerprint(false, *profile);
    });
    platform::write_stdout(fmt::format("  compiler probes: median {:.1f} ms\n"
                                       "  SDL2 probe: median {:.1f} ms\n"
                                       "  profile loading (twice): median {:.1f} ms\n"
                                       "  the two fingerprints: median {:.1f} ms\n",
                                       probes, sdl2, loading, fingerprints));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::init_process();
    const int code = run(platform::arguments(argc, argv));
    platform::flush_stdout();
    return code;
}
