// Writes the seed inputs of the whole-pipeline fuzz target into a folder:
// every profile text of the configuration tests over a tiny program, random
// games with their profiles, synthetic games with theirs, and ROM files as
// they come (a copier header, a file too short).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "config_cases.hpp"
#include "platform/platform.hpp"
#include "random_rom.hpp"
#include "synth_rom.hpp"

namespace {

// Profile text, NUL, the control byte, the ROM bytes; zeros at the end of a
// shaped ROM are what shaping pads with, so they are left off.
std::vector<std::uint8_t> input(std::string_view profile, bool shape, std::vector<std::uint8_t> rom) {
    if (shape)
        while (!rom.empty() && rom.back() == 0) rom.pop_back();
    std::vector<std::uint8_t> out(profile.begin(), profile.end());
    out.push_back(0);
    out.push_back(shape ? 1 : 0);
    out.insert(out.end(), rom.begin(), rom.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ostrel;
    if (argc != 2) {
        std::fputs("usage: pipeline_seeds <folder>\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    if (auto made = platform::create_dirs(dir); !made) {
        std::fprintf(stderr, "%s: %s\n", dir.c_str(), made.error().text().c_str());
        return 1;
    }
    std::vector<std::vector<std::uint8_t>> seeds;
    // JSR 8010, STP; at 8010 RTS.
    std::vector<std::uint8_t> tiny(0x11, 0xEA);
    tiny[0] = 0x20, tiny[1] = 0x10, tiny[2] = 0x80, tiny[3] = 0xDB, tiny[0x10] = 0x60;
    for (const std::string& text : test::config_cases::all_texts()) seeds.push_back(input(text, true, tiny));
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        bench::RandomRom r = bench::make_random_rom(seed);
        if (r.image.size() <= 2 * 0x8000) seeds.push_back(input(r.profile, true, std::move(r.image)));
    }
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
        bench::SynthRom s = bench::make_synth_rom(seed, 1);
        seeds.push_back(input(s.profile, true, std::move(s.image)));
    }
    std::vector<std::uint8_t> headed(0x8200, 0);
    std::copy(tiny.begin(), tiny.end(), headed.begin() + 0x200);
    headed[0x200 + 0x7FFD] = 0x80;
    seeds.push_back(input("", false, headed));
    seeds.push_back(input("", false, tiny));

    std::size_t n = 0;
    for (const auto& bytes : seeds) {
        const std::string path = fmt::format("{}/seed-{:03}", dir, n++);
        if (auto written = platform::write_file(path, bytes); !written) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), written.error().text().c_str());
            return 1;
        }
    }
    std::printf("%zu seeds\n", n);
    return 0;
}
