// Benchmark of the ROM-bytes scanner. Makes its own ROM (4 MiB of varied
// bytes) and folder (200 MB of mixed files: random binaries, C sources with
// hex tables, text, object-like records, zeros), then prints the index's
// build time and peak memory and the scan's speed.
//
// Usage: scan_bench WORK_DIR [--keep]
// The folder is written under WORK_DIR and removed at the end unless --keep.
// The files are fresh in the system's cache, so the figure is the scanner's
// own speed rather than the disk's.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "platform/platform.hpp"
#include "port.hpp"

using namespace ostrel;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t ROM_SIZE = 4u << 20;
constexpr std::size_t FOLDER_SIZE = 200'000'000;

// splitmix64: fast, and the same bytes on every run.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    void fill(std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; i += 8) {
            std::uint64_t v = next();
            for (std::size_t k = 0; k < 8 && i + k < n; ++k) p[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }
};

// Processor time of this process, so that other work on the machine does
// not count; the scan's reading of files (system time) does.
struct Timer {
    std::clock_t cpu = std::clock();
    Clock::time_point wall = Clock::now();
    double seconds() const { return static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC; }
    double wall_seconds() const { return std::chrono::duration<double>(Clock::now() - wall).count(); }
};

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); nothing elsewhere.
std::optional<double> status_mb(std::string_view field) {
    auto text = platform::read_text("/proc/self/status", 1u << 20);
    if (!text) return std::nullopt;
    auto at = text->find(std::string(field) + ":");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(text->c_str() + at + field.size() + 1, nullptr) / 1024.0;
}

// Starts a new peak of the resident memory (Linux).
bool reset_peak() { return platform::write_file("/proc/self/clear_refs", std::string_view("5\n")).ok(); }

// ---- the kinds of files ----

Bytes random_binary(Random& r, std::size_t n) {
    Bytes b(n);
    r.fill(b.data(), n);
    return b;
}

// A generated C source: a banner, a function or two, and byte tables.
Bytes c_source(Random& r, std::size_t n) {
    std::string t = "/* generated: derived from the ROM, keep it on your machine */\n#include \"snes_rt.h\"\n\n";
    int table = 0;
    while (t.size() < n) {
        if (r.below(4) == 0) {
            t += fmt::format("void f_80_{:04X}(Cpu *cpu) {{\n    cpu->a = bus_read8(cpu, 0x{:06X});\n"
                             "    if (cpu->a & 0x80) goto L_80_{:04X};\n}}\n\n",
                             r.below(0x10000), r.below(0x1000000), r.below(0x10000));
            continue;
        }
        t += fmt::format("static const unsigned char table_{}[] = {{\n", table++);
        for (int line = 0; line < 64; ++line) {
            t += "   ";
            for (int k = 0; k < 16; ++k) t += fmt::format(" 0x{:02X},", static_cast<unsigned>(r.next() & 0xFF));
            t += "\n";
        }
        t += "};\n\n";
    }
    t.resize(n);
    return Bytes(t.begin(), t.end());
}

// Prose and code-like text.
Bytes text(Random& r, std::size_t n) {
    static const char* const words[] = {"the",   "frame", "sprite", "palette", "return", "while", "int",
                                        "cpu",   "state", "if",     "for",     "bank",   "read",  "write",
                                        "value", "menu",  "option", "sound",   "=",      "+",     "{",
                                        "}",     ";",     "(",      ")",       "0",      "1",     "\n"};
    std::string t;
    while (t.size() < n) {
        t += words[r.below(std::size(words))];
        t += r.below(6) == 0 ? "\n" : " ";
    }
    t.resize(n);
    return Bytes(t.begin(), t.end());
}

// Object-file-like records: small numbers, repeated fields, zero padding.
Bytes records(Random& r, std::size_t n) {
    Bytes b;
    b.reserve(n);
    while (b.size() < n) {
        std::uint32_t kind = static_cast<std::uint32_t>(r.below(6));
        std::uint64_t addr = r.below(1 << 20);
        for (int k = 0; k < 8; ++k) b.push_back(static_cast<std::uint8_t>(addr >> (8 * k)));
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(kind >> (8 * k)));
        b.insert(b.end(), r.below(20), 0);
        for (std::size_t k = r.below(24); k > 0; --k) b.push_back(static_cast<std::uint8_t>(0x40 + r.below(8)));
    }
    b.resize(n);
    return b;
}

Bytes zeros(Random&, std::size_t n) { return Bytes(n, 0); }

struct Kind {
    const char* ext;
    Bytes (*make)(Random&, std::size_t);
    int share;  // percent of the folder
};
const Kind KINDS[] = {
    {"bin", random_binary, 40}, {"c", c_source, 25}, {"txt", text, 15}, {"o", records, 12}, {"dat", zeros, 8},
};

// Writes the folder: files of 4 KiB to 8 MiB in nested sub-folders.
std::size_t make_folder(Random& r, const std::string& root) {
    std::size_t total = 0;
    int file = 0;
    for (const Kind& kind : KINDS) {
        std::size_t goal = FOLDER_SIZE / 100 * static_cast<std::size_t>(kind.share), made = 0;
        while (made < goal) {
            std::size_t size = std::min(goal - made, std::size_t{4096} << r.below(12));
            std::string dir = path::join(root, fmt::format("d{}/s{}", file % 7, file % 3));
            if (!platform::create_dirs(dir)) return 0;
            Bytes bytes = kind.make(r, size);
            if (!platform::write_file(path::join(dir, fmt::format("f{}.{}", file++, kind.ext)), bytes)) return 0;
            made += size;
        }
        total += made;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_bench WORK_DIR [--keep]\n");
        return 2;
    }
    const std::string work = argv[1];
    const bool keep = argc > 2 && std::string_view(argv[2]) == "--keep";
    Random r{1109};

    Bytes rom(ROM_SIZE);
    r.fill(rom.data(), rom.size());

    // The index: its memory at the peak of its build, above what the process
    // held with the ROM loaded; then the best of a few build times.
    bool peak_known = reset_peak();
    auto before = status_mb("VmRSS");
    Timer timer;
    std::size_t windows = 0, anchors = 0, held = 0;
    {
        port::RomIndex index(rom);
        windows = index.windows();
        anchors = index.anchors();
        held = index.memory();
    }
    double build = timer.seconds();
    auto peak = status_mb("VmHWM");
    for (int i = 0; i < 4; ++i) {
        Timer again;
        port::RomIndex index(rom);
        build = std::min(build, again.seconds());
    }
    fmt::print("index of a {} MiB ROM: {} varied windows, {} anchors\n", ROM_SIZE >> 20, windows, anchors);
    fmt::print("  build time:          {:.3f} s (goal: at most 0.5 s)\n", build);
    fmt::print("  memory held:         {:.1f} MB\n", held / 1e6);
    if (peak_known && before && peak)
        fmt::print("  peak above the ROM:  {:.1f} MB (goal: at most 64 MB)\n", *peak - *before);
    else
        fmt::print("  peak above the ROM:  not measurable on this system\n");

    // The search alone, in memory, by kind of bytes (best of three).
    {
        port::RomIndex index(rom);
        for (const Kind& kind : KINDS) {
            Bytes bytes = kind.make(r, 32u << 20);
            double best = 1e9;
            for (int i = 0; i < 3; ++i) {
                Timer search;
                if (index.find(bytes)) fmt::print("  unexpected hit in {}\n", kind.ext);
                best = std::min(best, search.seconds());
            }
            fmt::print("  search in memory, {:<4} {:.0f} MB/s\n", kind.ext, bytes.size() / 1e6 / best);
        }
    }

    const std::string folder = path::join(work, "scan-folder");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    timer = Timer();
    std::size_t bytes = make_folder(r, folder);
    if (bytes == 0) {
        std::fprintf(stderr, "cannot write the folder under %s\n", work.c_str());
        return 1;
    }
    fmt::print("folder of mixed files: {:.0f} MB written in {:.1f} s\n", bytes / 1e6, timer.wall_seconds());

    // The whole scan command's work: index, walks, reading, search.
    timer = Timer();
    auto message = port::scan(rom, folder);
    double cpu = timer.seconds(), wall = timer.wall_seconds();
    fmt::print("  scan:                {:.0f} MB/s (goal: at least 100 MB/s): {:.2f} s of processor time, "
               "{:.2f} s elapsed; {}\n",
               bytes / 1e6 / cpu, cpu, wall, message ? *message : "clean");

    if (!keep) std::filesystem::remove_all(folder, ec);
    return message ? 1 : 0;
}
