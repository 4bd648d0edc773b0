// Writes a game for the robustness check: a random game of random_rom.hpp,
// or a synthetic game of synth_rom.hpp, as game.sfc with its profile
// game.toml in a folder.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "random_rom.hpp"
#include "synth_rom.hpp"

namespace {

// Exit status 2 for bad arguments, apart from the 1 given when a folder or file cannot be written.
int usage() {
    std::fputs("usage: random_game <seed> <folder>\n       random_game --synth <seed> <banks> <folder>\n", stderr);
    return 2;
}

// Accepts only a whole decimal number: an empty argument or "12x" fails, since end must reach the
// terminating zero after at least one character.
bool number(const char* s, unsigned long long& out) {
    char* end = nullptr;
    out = std::strtoull(s, &end, 10);
    return *s != '\0' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ostrel;
    // The --synth form takes exactly four arguments; any count other than two or four is a usage
    // error.
    const bool synth = argc == 5 && std::string_view(argv[1]) == "--synth";
    if (argc != 3 && !synth) return usage();
    unsigned long long seed = 0, banks = 0;
    // Banks must lie in 1 to 128 for the synthetic game; the random game takes only the seed.
    if (!number(argv[synth ? 2 : 1], seed) || (synth && (!number(argv[3], banks) || banks == 0 || banks > 128)))
        return usage();
    // The folder is the last argument in both forms.
    const std::string dir = argv[argc - 1];

    std::vector<std::uint8_t> image;
    std::string profile;
    if (synth) {
        bench::SynthRom s = bench::make_synth_rom(seed, banks);
        image = std::move(s.image);
        profile = std::move(s.profile);
    } else {
        bench::RandomRom r = bench::make_random_rom(seed);
        image = std::move(r.image);
        profile = std::move(r.profile);
    }
    if (auto made = platform::create_dirs(dir); !made) {
        std::fprintf(stderr, "%s: %s\n", dir.c_str(), made.error().text().c_str());
        return 1;
    }
    // Both files are written while the list is built, before either result is checked, so
    // game.toml is written even when game.sfc fails.
    for (const auto& [name, ok] : {std::pair{"game.sfc", platform::write_file(dir + "/game.sfc", image)},
                                   std::pair{"game.toml", platform::write_file(dir + "/game.toml", profile)}})
        if (!ok) {
            std::fprintf(stderr, "%s/%s: %s\n", dir.c_str(), name, ok.error().text().c_str());
            return 1;
        }
    return 0;
}
