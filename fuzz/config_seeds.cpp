// Writes every profile text of the configuration tests into a folder, one
// file each: the seed corpus of the fuzz target.
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "config_cases.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: config_seeds <folder>\n", stderr);
        return 2;
    }
    std::string dir = argv[1];
    if (auto made = ostrel::platform::create_dirs(dir); !made) {
        std::fprintf(stderr, "%s: %s\n", dir.c_str(), made.error().text().c_str());
        return 1;
    }
    std::size_t n = 0;
    for (std::string_view text : ostrel::test::config_cases::all_texts()) {
        std::string path = fmt::format("{}/seed-{:03}.toml", dir, n++);
        if (auto written = ostrel::platform::write_file(path, text); !written) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), written.error().text().c_str());
            return 1;
        }
    }
    std::printf("%zu seeds\n", n);
    return 0;
}
