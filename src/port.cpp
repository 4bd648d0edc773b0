#include "port.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "cache.hpp"
#include "common/paths.hpp"
#include "platform/platform.hpp"
#include "request.hpp"
#include "rom.hpp"
#ifdef _WIN32
#include "launcher_win.hpp"
#include "update.hpp"
#endif

namespace ostrel::port {

// The usage text: its lines on the cache, dragging a ROM, the compiler and
// the download are the user's system's.
#define USAGE_HEAD                                                                                                  \
    "usage:\n"                                                                                                      \
    "  vannic <rom> [--cache <dir>] [--no-launch] [--fast] [--download-compiler] [--game <profile.toml>]... [-- "    \
    "<game options>]\n"                                                                                             \
    "  vannic clean [<rom>] [--cache <dir>]\n"                                                                      \
    "\n"                                                                                                            \
    "Builds the game from your own ROM, on this machine, the first time (a few minutes) and starts it; the next "  \
    "times\n"                                                                                                       \
    "it starts at once. Nothing derived from the ROM leaves this machine: the generated C and the executable live " \
    "in the\n"
#define USAGE_OPTIONS                                                                                               \
    "--game adds a game profile (a .toml, and the folder of C code next to it with the same name); it wins over "   \
    "the built-in one\n"                                                                                            \
    "for the same ROM. --no-launch builds and does not start the game. --fast builds with fewer optimisations "     \
    "(quicker, slower game).\n"                                                                                     \
    "Everything after `--` goes to the game (see its options in the README).\n"                                    \
    "clean deletes the cache of that ROM, or the whole cache; it never touches ROMs or saved games.\n"

#ifdef _WIN32
const std::string_view USAGE =
    USAGE_HEAD
    "cache (%LOCALAPPDATA%\\vannic on Windows) and the executable reads your ROM from where it is. You can also "
    "drag\n"
    "the ROM onto vannic.exe, or open it without arguments (double click) to choose the ROM in a file dialog.\n"
    USAGE_OPTIONS
    "Needs a C compiler (Visual Studio Build Tools, clang or gcc) and the SDL2 development files (SDL2_DIR, or the "
    "sdl2\n"
    "folder next to this program). Without a compiler it offers to download TinyCC (about 480 KiB, SHA-256 checked) "
    "into\n"
    "the cache; --download-compiler agrees beforehand. With a compiler on the machine nothing is ever downloaded.";
#else
const std::string_view USAGE =
    USAGE_HEAD
    "cache ($XDG_CACHE_HOME/vannic, else ~/.cache/vannic) and the executable reads your ROM from where it is.\n"
    USAGE_OPTIONS
    "Needs a C compiler (CC, gcc, clang or cc) and the SDL2 development files (libsdl2-dev, found through "
    "sdl2-config,\n"
    "or SDL2_DIR). Nothing is ever downloaded: --download-compiler has no download to agree to on this system.";
#endif
#undef USAGE_HEAD
#undef USAGE_OPTIONS

Parsed parse_command_line(const std::vector<std::string>& args) {
    Parsed parsed;
    CommandLine& line = parsed.line;
    bool help = false, usage = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            line.game_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        // Asked for help, the user gets it, whatever else the line holds.
        if (a == "-h" || a == "--help") {
            help = true;
        } else if (a == "clean" && !line.rom && !line.clean) {
            line.clean = true;
        } else if (a == "--game" || a == "--cache") {
            if (i + 1 >= args.size()) {
                usage = true;
                break;
            }
            if (a == "--game") line.games.push_back(args[++i]);
            else line.cache = args[++i];
        } else if (a == "--fast") {
            line.fast = true;
        } else if (a == "--no-launch") {
            line.launch = false;
        } else if (a == "--download-compiler") {
            line.download_compiler = true;
        } else if (a.starts_with("--")) {
            if (!usage && parsed.error.empty()) parsed.error = "unknown option " + a;
            usage = true;
        } else if (line.rom) {
            usage = true;
        } else {
            line.rom = a;
        }
    }
    if (help) parsed.kind = Parsed::Kind::Help;
    else if (usage) parsed.kind = Parsed::Kind::Usage;
    return parsed;
}

namespace {

std::optional<std::string> non_empty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

// The user's own cache; never a folder that other users share.
std::optional<std::string> user_cache() {
#ifdef _WIN32
    if (auto local = non_empty(platform::env_var("LOCALAPPDATA"))) return path::join(*local, "vannic");
    if (auto temp = platform::user_temp_dir()) return path::join(*temp, "vannic");
#else
    if (auto xdg = non_empty(platform::env_var("XDG_CACHE_HOME")); xdg && path::is_absolute(*xdg))
        return path::join(*xdg, "vannic");
    if (auto home = platform::home_dir()) return path::join(path::join(*home, ".cache"), "vannic");
#endif
    return std::nullopt;
}

bool is_lower_hex(std::string_view text, std::size_t digits) {
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::optional<std::string> cache_folder(const std::optional<std::string>& option) {
    std::optional<std::string> folder = non_empty(option);
    if (!folder) folder = non_empty(platform::env_var("VANNIC_CACHE"));
    if (!folder) folder = user_cache();
    if (!folder) return std::nullopt;
    auto absolute = platform::absolute(*folder);
    return absolute ? *absolute : *folder;
}

namespace {

// ".tmp" and a process id: a temporary name of the program's own.
bool is_temp_suffix(std::string_view tail) {
    if (!tail.starts_with(".tmp") || tail.size() == 4) return false;
    tail.remove_prefix(4);
    return std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_cache_entry_name(std::string_view name) {
    static constexpr std::string_view FIXED[] = {"toolchain", "last-rom.txt", "last-rom-dir.txt", "update.txt",
                                                 "update-work", CACHE_MARKER};
    if (std::find(std::begin(FIXED), std::end(FIXED), name) != std::end(FIXED)) return true;
    // The remembered ROM and update.txt are replaced through a temporary file
    // beside them.
    for (std::string_view remembered :
         {std::string_view("last-rom.txt"), std::string_view("last-rom-dir.txt"), std::string_view("update.txt")})
        if (name.starts_with(remembered) && is_temp_suffix(name.substr(remembered.size()))) return true;
    if (name.size() < 9 || !is_lower_hex(name.substr(0, 8), 8) || name[8] != '-') return false;
    const std::string_view rest = name.substr(9);
    if (rest == "lock") return true;
    if (rest.size() < 8 || !is_lower_hex(rest.substr(0, 8), 8)) return false;
    std::string_view tail = rest.substr(8);
    return tail.empty() || is_temp_suffix(tail);
}

namespace {

// Whether the folder is one the program made: it holds the marker, or it
// is the user's own cache folder, which an earlier version made without
// one. A folder given with --cache or VANNIC_CACHE needs the marker: names
// alone (an empty folder, or one holding only names like the program's)
// never show it to be the program's.
bool made_here(const std::string& cache) {
    if (is_marked_cache(cache)) return true;
    const std::optional<std::string> own = user_cache();
    if (!own) return false;
    auto absolute = platform::absolute(*own);
    return (absolute ? *absolute : *own) == cache;
}

// The locks of the builds that clean removes, each taken (waiting, after
// saying so, while a build holds it) so that no build in progress loses its
// folder. The folder is listed again after each lock taken: a build that
// held one has renamed or removed its entries meanwhile. The names to
// delete (none when the folder cannot be listed), or the text of a refusal.
Result<std::optional<std::vector<std::string>>> lock_builds(const std::string& cache,
                                                            const std::optional<std::string>& prefix,
                                                            std::vector<platform::FileLock>& held, Console& con) {
    std::set<std::string> locked;
    for (;;) {
        auto names = platform::list_dir(cache);
        if (!names) return std::optional<std::vector<std::string>>();
        // A folder that holds anything else, or that the program did not
        // make, is not the program's cache (a mistyped --cache): nothing of
        // it is deleted, with a ROM or without.
        auto foreign = std::find_if(names->begin(), names->end(),
                                    [](const std::string& n) { return !is_cache_entry_name(n); });
        if (foreign != names->end())
            return err(fmt::format("{}: not a vannic cache folder (it holds {})", path::display(cache),
                                   path::display(*foreign)));
        if (!made_here(cache))
            return err(fmt::format("{}: not a cache folder that vannic made (it holds no {})", path::display(cache),
                                   CACHE_MARKER));
        bool took = false;
        for (const std::string& name : *names) {
            if (!name.ends_with("-lock") || (prefix && !name.starts_with(*prefix)) || !locked.insert(name).second)
                continue;
            auto lock = lock_build(path::join(cache, name), [&] {
                con.err(fmt::format("waiting for the build of {} to finish\n", name.substr(0, 8)));
            });
            if (!lock) return err(std::move(lock).error());
            held.push_back(std::move(*lock));
            took = true;
        }
        if (!took) return std::optional<std::vector<std::string>>(std::move(*names));
    }
}

}  // namespace

int clean(const std::string& cache, const std::optional<std::string>& rom, Console& con) {
    std::optional<std::string> prefix;
    if (rom) {
        auto loaded = Rom::load(*rom);
        if (!loaded) {
            con.err(fmt::format("error: {}\n", loaded.error()));
            return 1;
        }
        prefix = fmt::format("{:08x}-", loaded->crc32());
    }
    std::vector<platform::FileLock> locks;
    auto names = lock_builds(cache, prefix, locks, con);
    if (!names) {
        con.err(fmt::format("error: {}\n", names.error()));
        return 1;
    }
    std::size_t deleted = 0;
    if (!*names) {
        con.out(fmt::format("deleted 0 item(s) from {}\n", path::display(cache)));
        return 0;
    }
    // The marker goes last: a clean cut short leaves a folder still known
    // as the program's.
    std::stable_partition((*names)->begin(), (*names)->end(), [](const std::string& n) { return n != CACHE_MARKER; });
    for (const std::string& name : **names) {
        if (prefix && !name.starts_with(*prefix)) continue;
        const std::string entry = path::join(cache, name);
        // A link as itself, a folder with what it holds, anything else as a
        // file; an entry that went away meanwhile is no failure.
        if (auto removed = platform::remove_tree(entry); !removed) {
            if (auto there = platform::is_link(entry); !there && platform::is_not_found(there.error())) continue;
            con.err(fmt::format("error: {}\n", platform::path_error(entry, removed.error())));
            return 1;
        }
        ++deleted;
    }
    // The locks' files are gone; on Windows they leave the folder only once
    // they are closed.
    locks.clear();
    if (!prefix) (void)platform::remove_dir(cache);
    con.out(fmt::format("deleted {} item(s) from {}\n", deleted, path::display(cache)));
    return 0;
}

namespace {

#ifdef _WIN32
// Waits for the window thread, which normally ends the process itself.
void wait_for_window() {
    if (auto thread = launcher_win::take_ui_thread()) thread->join();
}

// No arguments: the launcher window, and the update check when it is on.
int open_launcher(const std::string& cache) {
    launcher_win::init(cache, true);
    if (auto exe = platform::executable_path())
        if (auto folder = path::parent(*exe))
            update::remove_old_files(std::string(*folder), update::work_folder(cache));
    launcher_win::ensure_window(launcher_win::initial_state(cache));
    if (const auto& info = launcher_win::launcher().app; info && update::load_state(cache).check)
        launcher_win::start_or_stop([info = *info] { launcher_win::auto_update_thread(info); }, "the update check");
    wait_for_window();
    return launcher_win::EXIT_CODE.load();
}

// A ROM dropped on the GUI build: the window opens only when the run has
// something to show.
int dropped_rom(const CommandLine& line, const std::string& cache) {
    launcher_win::init(cache, false);
    launcher_win::LauncherReporter reporter;
    const int code = port::run(*line.rom, cache, line.launch, line.fast, line.download_compiler, line.game_args,
                               line.games, reporter);
    launcher_win::end_job(code, reporter);
    if (code != 0) wait_for_window();
    return code;
}
#endif

}  // namespace

int main(const std::vector<std::string>& args, Console& con) {
    const bool console = platform::attach_console();
    const Parsed parsed = parse_command_line(args);
    if (parsed.kind == Parsed::Kind::Help) {
        con.out(fmt::format("{}\n", USAGE));
        return 0;
    }
    if (parsed.kind == Parsed::Kind::Usage) {
        if (!parsed.error.empty()) con.err(fmt::format("error: {}\n", parsed.error));
        con.err(fmt::format("{}\n", USAGE));
        return 1;
    }
    const CommandLine& line = parsed.line;
    auto cache = cache_folder(line.cache);
    if (!cache) {
        con.err("error: no cache folder: there is no home folder; give one with --cache or VANNIC_CACHE\n");
        return 1;
    }
    if (line.clean) return clean(*cache, line.rom, con);
#ifdef _WIN32
    if (args.empty()) return open_launcher(*cache);
#endif
    if (!line.rom) {
        con.err(fmt::format("{}\n", USAGE));
        return 1;
    }
#ifdef _WIN32
    if (!console) return dropped_rom(line, *cache);
#else
    (void)console;
#endif
    ConsoleReporter reporter;
    return port::run(*line.rom, *cache, line.launch, line.fast, line.download_compiler, line.game_args, line.games,
                     reporter);
}

// ---- ROM-bytes scanner ----

namespace {

// Equal windows are found through an anchor: of the 17 pieces of 16 bytes
// in a window, the one with the least key (the rightmost of equal ones). The
// anchor depends only on the window's bytes, so a window of a file and an
// equal window of the ROM have the same anchor at the same place, and the
// index needs only the anchors of the ROM's varied windows: about one
// position in nine, since neighbouring windows mostly share theirs. A buffer
// is likewise looked up only when its anchor's key changes. The bytes always
// decide; keys only pick candidates.
constexpr std::size_t PIECE = 16;
constexpr std::size_t PIECES = WINDOW - PIECE + 1;  // per window
constexpr std::size_t RING = 32;                     // keys kept, a power of two >= PIECES

// The key of a dull piece, one that repeats every 4 bytes or fewer (runs,
// fills). A window whose pieces are all dull repeats every 4 bytes and is
// never varied, so a dull anchor is never looked up: padding costs nothing.
constexpr std::uint64_t DULL = UINT64_MAX;

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Where a key goes in the index. Anchors are the least of 17 keys, so their
// top bits are mostly zero; the table takes its bits from this mix instead.
// It is one to one, so equal slots mean equal keys.
inline std::uint64_t slot_of(std::uint64_t key) {
    key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9;
    key = (key ^ (key >> 27)) * 0x94D049BB133111EB;
    return key ^ (key >> 31);
}

// The key of the 16 bytes at p, computed afresh at each position so that no
// chain of dependent steps runs through the bytes.
inline std::uint64_t piece_key(const std::uint8_t* p) {
    std::uint64_t a = load64(p), b = load64(p + 4), c = load64(p + 8);
    if (a == b && b == c) return DULL;
    std::uint64_t k = (a * 0x9E3779B97F4A7C15 ^ c) * 0xBF58476D1CE4E5B9;
    return std::min(k ^ (k >> 29), DULL - 1);
}

// At least three bits set.
inline bool three_or_more(std::uint32_t x) {
    x &= x - 1;
    x &= x - 1;
    return x != 0;
}

// Whether the step into byte i differs from the step before it, at stride s.
inline std::uint32_t step_changes(const std::uint8_t* b, std::size_t i, std::size_t s) {
    return static_cast<std::uint8_t>(b[i] - b[i - s]) != static_cast<std::uint8_t>(b[i - s] - b[i - 2 * s]);
}

// The variety rules: at least 8 distinct values, and at strides 1, 2 and 4
// at least 3 positions where the step differs from the step before (so runs,
// ramps and patterns repeating every 7 bytes or fewer are out). For each
// stride s the changes are a bit mask, bit k for the window's last byte
// minus k; the window's candidates are its last 32 - 2s positions.
constexpr std::uint32_t M1 = (1u << (WINDOW - 2)) - 1;
constexpr std::uint32_t M2 = (1u << (WINDOW - 4)) - 1;
constexpr std::uint32_t M4 = (1u << (WINDOW - 8)) - 1;

inline bool varied(unsigned distinct, std::uint32_t c1, std::uint32_t c2, std::uint32_t c4) {
    return distinct >= 8 && three_or_more(c1 & M1) && three_or_more(c2 & M2) && three_or_more(c4 & M4);
}

// The rules for one window, counted afresh.
bool is_varied(const std::uint8_t* w) {
    std::uint64_t seen[4] = {};
    unsigned distinct = 0;
    std::uint32_t c1 = 0, c2 = 0, c4 = 0;
    for (std::size_t i = 0; i < WINDOW; ++i) {
        std::uint64_t bit = std::uint64_t{1} << (w[i] & 63);
        distinct += !(seen[w[i] >> 6] & bit);
        seen[w[i] >> 6] |= bit;
        c1 = c1 << 1 | (i >= 2 ? step_changes(w, i, 1) : 0);
        c2 = c2 << 1 | (i >= 4 ? step_changes(w, i, 2) : 0);
        c4 = c4 << 1 | (i >= 8 ? step_changes(w, i, 4) : 0);
    }
    return varied(distinct, c1, c2, c4);
}

// The least key among the pieces of the window at `start`, the rightmost of
// equal ones.
inline std::size_t least_piece(const std::uint64_t* key, std::size_t start) {
    std::size_t anchor = start;
    std::uint64_t least = key[start % RING];
    for (std::size_t p = start + 1; p < start + PIECES; ++p)
        if (key[p % RING] <= least) anchor = p, least = key[p % RING];
    return anchor;
}

// Calls on_window(start, anchor, key) for each window of the bytes, in order
// of its start, with its anchor's position and key, until it returns true.
// With `only_varied`, only the varied windows are given; their counts are
// then kept rolling, the leaving byte taken out and the entering one added.
template <bool only_varied, class OnWindow>
bool for_each_window(const std::uint8_t* b, std::size_t n, OnWindow&& on_window) {
    if (n < WINDOW) return false;
    std::uint8_t count[256] = {};
    unsigned distinct = 0;
    std::uint32_t c1 = 0, c2 = 0, c4 = 0;
    if constexpr (only_varied) {
        for (std::size_t i = 0; i + 1 < WINDOW; ++i) {
            distinct += count[b[i]]++ == 0;
            c1 = c1 << 1 | (i >= 2 ? step_changes(b, i, 1) : 0);
            c2 = c2 << 1 | (i >= 4 ? step_changes(b, i, 2) : 0);
            c4 = c4 << 1 | (i >= 8 ? step_changes(b, i, 4) : 0);
        }
    }
    std::uint64_t key[RING];  // keys of the last pieces, by start
    for (std::size_t p = 0; p + 1 < PIECES; ++p) key[p] = piece_key(b + p);
    std::size_t anchor = SIZE_MAX;
    std::uint64_t anchor_key = 0;
    for (std::size_t start = 0; start + WINDOW <= n; ++start) {
        std::size_t last = start + PIECES - 1;  // the window's newest piece
        std::uint64_t k = piece_key(b + last);
        key[last % RING] = k;
        // Every piece right of the anchor has a greater key, so the newest
        // piece is the least when its key is not greater than the anchor's,
        // even when the anchor has just left.
        if (anchor != SIZE_MAX && k <= anchor_key) {
            anchor = last, anchor_key = k;
        } else if (anchor == SIZE_MAX || anchor < start) {
            anchor = least_piece(key, start);
            anchor_key = key[anchor % RING];
        }
        if constexpr (only_varied) {
            std::size_t i = start + WINDOW - 1;  // the window's last byte
            if (start > 0) distinct -= --count[b[start - 1]] == 0;
            distinct += count[b[i]]++ == 0;
            c1 = c1 << 1 | step_changes(b, i, 1);
            c2 = c2 << 1 | step_changes(b, i, 2);
            c4 = c4 << 1 | step_changes(b, i, 4);
            if (!varied(distinct, c1, c2, c4)) continue;
        }
        if (on_window(start, anchor, anchor_key)) return true;
    }
    return false;
}

// Bits needed for values up to `max`, at least 1.
unsigned bits_for(std::uint64_t max) { return std::max(1, static_cast<int>(std::bit_width(max))); }

}  // namespace

RomIndex::RomIndex(std::span<const std::uint8_t> rom) : rom_(rom) {
    if (rom.size() < WINDOW) return;
    // The anchors of the varied windows, each once (a window's anchor never
    // lies left of the one before).
    auto for_each_anchor = [&](auto&& on_anchor) {
        std::size_t last = SIZE_MAX;
        for_each_window<true>(rom.data(), rom.size(), [&](std::size_t, std::size_t anchor, std::uint64_t key) {
            if (anchor != last) on_anchor(anchor, key);
            last = anchor;
            return false;
        });
    };
    std::size_t total = 0, last = SIZE_MAX;
    for_each_window<true>(rom.data(), rom.size(), [&](std::size_t, std::size_t anchor, std::uint64_t) {
        ++windows_;
        total += anchor != last;
        last = anchor;
        return false;
    });

    offset_bits_ = bits_for(rom.size() - PIECE);
    // About four anchors per bucket, and a filter word (two bits each) per
    // eight anchors.
    unsigned bucket_bits = std::min(bits_for(total / 4), 40u);
    unsigned word_bits = std::max(bucket_bits, 2u) - 1;
    bucket_shift_ = 64 - bucket_bits;
    filter_shift_ = 64 - word_bits;
    starts_.assign((std::size_t{1} << bucket_bits) + 1, 0);
    filter_.assign(std::size_t{1} << word_bits, 0);

    // Count the anchors per bucket, then place them: no list of keys is
    // ever held, and each bucket is in ascending ROM order.
    for_each_anchor([&](std::size_t, std::uint64_t key) {
        std::uint64_t slot = slot_of(key);
        ++starts_[(slot >> bucket_shift_) + 1];
        filter_[slot >> filter_shift_] |= filter_bits(slot);
    });
    for (std::size_t b = 1; b < starts_.size(); ++b) starts_[b] += starts_[b - 1];
    entries_.resize(total);
    for_each_anchor([&](std::size_t anchor, std::uint64_t key) {
        std::uint64_t slot = slot_of(key);
        entries_[starts_[slot >> bucket_shift_]++] = (slot & ~offset_mask()) | anchor;
    });
    // Each bucket's cursor now stands at the next bucket's beginning.
    std::copy_backward(starts_.begin(), starts_.end() - 1, starts_.end());
    starts_[0] = 0;
}

std::size_t RomIndex::memory() const {
    return (entries_.capacity() + starts_.capacity() + filter_.capacity()) * sizeof(std::uint64_t);
}

bool RomIndex::maybe(std::uint64_t slot) const {
    std::uint64_t bits = filter_bits(slot);
    return (filter_[slot >> filter_shift_] & bits) == bits;
}

std::pair<std::size_t, std::size_t> RomIndex::candidates(std::uint64_t slot) const {
    std::size_t b = slot >> bucket_shift_, begin = 0, end = 0;
    for (std::size_t e = starts_[b]; e < starts_[b + 1]; ++e) {
        if ((entries_[e] ^ slot) & ~offset_mask()) continue;
        if (end == 0) begin = e;
        end = e + 1;
    }
    return {begin, end};
}

std::optional<std::size_t> RomIndex::equal_window(std::pair<std::size_t, std::size_t> candidates,
                                                  std::uint64_t slot, std::size_t shift,
                                                  const std::uint8_t* window) const {
    // Ascending ROM anchors give ascending ROM windows: the first equal one
    // is the lowest.
    for (std::size_t e = candidates.first; e < candidates.second; ++e) {
        if ((entries_[e] ^ slot) & ~offset_mask()) continue;
        std::size_t at = entries_[e] & offset_mask();
        if (at < shift || at - shift > rom_.size() - WINDOW) continue;
        if (std::memcmp(rom_.data() + at - shift, window, WINDOW) == 0) return at - shift;
    }
    return std::nullopt;
}

std::optional<WindowHit> RomIndex::find(std::span<const std::uint8_t> buffer) const {
    if (entries_.empty()) return std::nullopt;
    std::uint64_t looked_up = DULL, slot = 0;
    std::pair<std::size_t, std::size_t> range;
    std::optional<WindowHit> hit;
    for_each_window<false>(buffer.data(), buffer.size(), [&](std::size_t start, std::size_t anchor, std::uint64_t key) {
        if (key != looked_up) {
            looked_up = key;
            slot = slot_of(key);
            range = key != DULL && maybe(slot) ? candidates(slot) : std::pair<std::size_t, std::size_t>{};
        }
        // Only a window whose anchor is in the ROM is judged, and its
        // variety counted then.
        if (range.first == range.second || !is_varied(buffer.data() + start)) return false;
        if (auto at = equal_window(range, slot, anchor - start, buffer.data() + start)) hit = WindowHit{start, *at};
        return hit.has_value();
    });
    return hit;
}

std::span<std::uint8_t> StreamSearch::space(std::size_t n) {
    buffer_.resize(kept_ + n);
    return {buffer_.data() + kept_, n};
}

std::optional<WindowHit> StreamSearch::commit(std::size_t n) {
    std::size_t len = kept_ + n;
    if (auto hit = index_.find({buffer_.data(), len})) {
        hit->offset += start_;
        return hit;
    }
    // Every window that starts before the last 31 bytes has been searched;
    // those bytes begin the windows still to come.
    std::size_t keep = std::min(len, WINDOW - 1);
    std::memmove(buffer_.data(), buffer_.data() + len - keep, keep);
    start_ += len - keep;
    kept_ = keep;
    return std::nullopt;
}

namespace {

inline bool is_hex_digit(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline std::uint8_t hex_value(std::uint8_t c) {
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

}  // namespace

// The reading of the text: at a "0x" (or "0X") the next two bytes are taken
// whatever they are, and they are a literal when both are hexadecimal digits
// and the byte after them is not; then reading goes on after the two bytes.
// Anything else moves on by one byte. The states carry this across pieces.
std::size_t HexLiterals::feed(std::span<const std::uint8_t> text, std::uint8_t* out) {
    const std::uint8_t* p = text.data();
    std::size_t n = text.size(), i = 0, count = 0;
    while (i < n) {
        switch (state_) {
        case 0: {
            const void* zero = std::memchr(p + i, '0', n - i);
            if (!zero) return count;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p) + 1;
            state_ = 1;
            break;
        }
        case 1:
            // Not an "x": this byte is looked at afresh.
            if (p[i] == 'x' || p[i] == 'X') ++i, state_ = 2;
            else state_ = 0;
            break;
        case 2: first_ = p[i++], state_ = 3; break;
        case 3: second_ = p[i++], state_ = 4; break;
        default:
            // The byte after the two digits decides; it is then looked at afresh.
            if (is_hex_digit(first_) && is_hex_digit(second_) && !is_hex_digit(p[i]))
                out[count++] = static_cast<std::uint8_t>(hex_value(first_) << 4 | hex_value(second_));
            state_ = 0;
            break;
        }
    }
    return count;
}

std::size_t HexLiterals::finish(std::uint8_t* out) {
    bool literal = state_ == 4 && is_hex_digit(first_) && is_hex_digit(second_);
    state_ = 0;
    if (!literal) return 0;
    out[0] = static_cast<std::uint8_t>(hex_value(first_) << 4 | hex_value(second_));
    return 1;
}

std::optional<WindowHit> search_file(const RomIndex& index, const std::string& path, bool literals,
                                     std::size_t chunk) {
    auto reader = platform::FileReader::open(path);
    if (!reader) return std::nullopt;
    StreamSearch raw(index), values(index);
    HexLiterals hex;
    std::optional<WindowHit> literal_hit;
    for (;;) {
        std::span<std::uint8_t> piece = raw.space(chunk);
        auto n = reader->read(piece);
        // A read error ends the file; what was found before it stands.
        std::size_t len = n ? *n : 0;
        if (literals && !literal_hit) {
            std::span<std::uint8_t> room = values.space(len / 4 + 1);
            std::size_t count = len ? hex.feed(piece.first(len), room.data()) : hex.finish(room.data());
            literal_hit = values.commit(count);
        }
        if (len == 0) break;
        if (auto hit = raw.commit(len)) return hit;
    }
    return literal_hit;
}

namespace {

// Walks the folder tree: a folder's entries in the order the system lists
// them, sub-folders kept on a stack (the last found is visited first).
// visit(path) is called for every entry that is not a folder, until it
// returns true (then the walk returns true). Links are followed; a folder
// already visited (a link cycle, or two links to one folder) is not entered
// again. Sub-folders and entries that cannot be read are passed over; the
// error of listing the top folder itself is returned.
template <class Visit>
platform::IoResult<bool> walk(const std::string& folder, Visit&& visit) {
    std::set<platform::FileId> seen;
    if (auto meta = platform::metadata(folder)) seen.insert(meta->id);
    std::vector<std::string> stack{folder};
    bool top = true;
    while (!stack.empty()) {
        std::string dir = std::move(stack.back());
        stack.pop_back();
        auto names = platform::list_dir(dir);
        if (!names && top) return err(std::move(names).error());
        top = false;
        if (!names) continue;
        for (const std::string& name : *names) {
            std::string entry = path::join(dir, name);
            auto meta = platform::metadata(entry);
            if (meta && meta->kind == platform::FileKind::Directory) {
                if (seen.insert(meta->id).second) stack.push_back(std::move(entry));
                continue;
            }
            if (visit(entry)) return true;
        }
    }
    return false;
}

// Files whose hexadecimal literals are searched too.
bool holds_literals(const std::string& file) {
    auto ext = path::extension(file);
    return ext == "c" || ext == "h" || ext == "inc";
}

}  // namespace

std::optional<RomHit> find_rom_bytes(std::span<const std::uint8_t> rom, const std::string& folder) {
    RomIndex index(rom);
    std::optional<RomHit> found;
    // A folder that cannot be listed is searched as an empty one.
    (void)walk(folder, [&](const std::string& file) {
        if (auto hit = search_file(index, file, holds_literals(file)))
            found = RomHit{file, hit->offset, hit->rom_offset};
        return found.has_value();
    });
    return found;
}

std::optional<std::string> scan(std::span<const std::uint8_t> rom, const std::string& folder) {
    std::string refused;
    auto walked = walk(folder, [&](const std::string& file) {
        auto ext = path::extension(file);
        if (ext == "sst" || ext == "thumb") refused = file;
        return !refused.empty();
    });
    // A folder that is not there must not pass as clean: a mistyped name
    // would let everything through.
    if (!walked) return platform::path_error(folder, walked.error());
    if (*walked)
        return fmt::format(
            "{}: a save state (.sst) holds the memory of the game and its thumbnail (.thumb) a picture "
            "of it: neither is ever published",
            path::display(refused));
    if (auto hit = find_rom_bytes(rom, folder))
        return fmt::format("{}: bytes of the ROM (file offset {}, ROM offset 0x{:X})", path::display(hit->path),
                           hit->offset, hit->rom_offset);
    return std::nullopt;
}

}  // namespace ostrel::port
