#include "launch.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cache.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "disasm.hpp"
#include "download.hpp"
#include "fingerprint.hpp"
#include "port.hpp"
#include "platform/platform.hpp"
#include "rom.hpp"

namespace ostrel::port {

namespace {

PortError failure(FailureKind kind, std::string message) { return PortError{std::move(message), kind}; }

// The failure of a build that found no SDL2. On Linux an SDL2_DIR that names
// no SDL2 folder is said to be the cause, with what Linux needs instead
// (the package layout of other systems means nothing there).
std::string missing_sdl2() {
#ifndef _WIN32
    if (auto dir = platform::env_var("SDL2_DIR"))
        return fmt::format("error: SDL2_DIR names {}, which is no SDL2 development folder (it has no include/SDL.h). "
                           "Unset SDL2_DIR to build with the system's SDL2 development files (on Debian or Ubuntu: "
                           "sudo apt install libsdl2-dev, which brings sdl2-config).",
                           path::display(*dir));
#endif
    return std::string(NO_SDL2);
}

// The folders searched for profiles and the files given, each once, as the
// user would find them.
std::string searched_folders(const PortOptions& options) {
    std::vector<std::string> places = games::search_dirs();
    places.insert(places.end(), options.games.begin(), options.games.end());
    std::vector<std::string> shown;
    for (const std::string& place : places) {
        auto full = platform::absolute(place);
        std::string text = path::display(full ? *full : place);
        if (std::find(shown.begin(), shown.end(), text) == shown.end()) shown.push_back(std::move(text));
    }
    return fmt::format("{}", fmt::join(shown, ", "));
}

std::string unknown_rom(std::uint32_t crc, const Profiles& profiles, const PortOptions& options) {
    std::string text = fmt::format("error: unknown ROM: CRC32 {:08X}\n", crc);
    if (profiles.profiles.empty()) {
        text += "No game profiles found. vannic looks for them in `games/` next to the program, in `games/` of the "
                "current\n";
        text += "folder and in the files given with --game <profile.toml>. A profile comes with the repository of "
                "the game\n";
        text += fmt::format("(for {}: {}); put its games/ folder next to {}.\n", EXAMPLE_GAME, EXAMPLE_REPOSITORY,
                            PORT_PROGRAM);
    }
    text += "Supported games:\n";
    for (const GameProfile& p : profiles.profiles)
        text += fmt::format("  {} (CRC32 {:08X})\n", bounded(p.name), p.crc32);
    if (profiles.profiles.empty()) text += fmt::format("  none: no profile in {}\n", searched_folders(options));
    text += fmt::format("A profile for this ROM (crc32 = \"{:08X}\") can also be written: see \"Recompiling a game of "
                        "your own\" in the README.\n",
                        crc);
    return text;
}

bool is_dir(const std::string& p) {
    auto meta = platform::metadata(p);
    return meta && meta->kind == platform::FileKind::Directory;
}

// Removes the other builds of the ROM: the entries whose whole name is one
// the program makes for it (a build folder or a build's temporary folder),
// save its key and its lock. Anything else a user keeps there stays.
void prune(const std::string& cache, const std::string& prefix, const std::string& key) {
    auto names = platform::list_dir(cache);
    if (!names) return;
    for (const std::string& name : *names) {
        if (!name.starts_with(prefix) || name == key || name == prefix + "lock" || !is_cache_entry_name(name))
            continue;
        const std::string entry = path::join(cache, name);
        if (is_dir(entry)) (void)platform::remove_tree(entry);
    }
}

// The marker of a finished build. A build counts as complete when it
// exists; it records the game as it was built, its size and SHA-256 ("size=
// {}\nsha256={}\n"), so that a game damaged on disk is found before it
// starts.
constexpr std::string_view COMPLETE = ".complete";
// The record is two short lines; a game of more than 4 GiB is no build's.
constexpr std::uint64_t MAX_RECORD = 4096;
constexpr std::uint64_t MAX_GAME = std::uint64_t{1} << 32;

struct GameRecord {
    std::uint64_t size = 0;
    std::string sha256;
};

// The record of the game as it is now, read whole (at most `limit` bytes).
platform::IoResult<GameRecord> game_record(const std::string& game, std::uint64_t limit) {
    auto bytes = platform::read_file(game, limit);
    if (!bytes) return err(std::move(bytes).error());
    return GameRecord{bytes->size(), download::sha256_hex(*bytes)};
}

std::string record_text(const GameRecord& record) {
    return fmt::format("size={}\nsha256={}\n", record.size, record.sha256);
}

// The record a marker holds, exactly as record_text writes it; none for
// anything else (the empty marker of an earlier version, or bytes that are
// no record).
std::optional<GameRecord> parse_record(std::string_view text) {
    static constexpr std::string_view SIZE = "size=", SHA = "\nsha256=";
    const std::size_t sha = text.find(SHA);
    if (!text.starts_with(SIZE) || sha == std::string_view::npos) return std::nullopt;
    GameRecord record;
    const char* digits = text.data() + SIZE.size();
    if (std::from_chars(digits, text.data() + sha, record.size).ptr != text.data() + sha) return std::nullopt;
    record.sha256 = std::string(text.substr(sha + SHA.size(), 64));
    if (record_text(record) != text) return std::nullopt;
    return record;
}

// Whether the file begins as a program of this system does.
bool looks_like_program(const std::string& file) {
#ifdef _WIN32
    static constexpr std::string_view HEADS[] = {"MZ"};
#else
    static constexpr std::string_view HEADS[] = {"\x7f" "ELF", "#!"};
#endif
    auto reader = platform::FileReader::open(file);
    if (!reader) return false;
    std::uint8_t head[4] = {};
    std::size_t got = 0;
    while (got < sizeof head) {
        auto n = reader->read(std::span<std::uint8_t>(head + got, sizeof head - got));
        if (!n || *n == 0) break;
        got += *n;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(head), got);
    return std::any_of(std::begin(HEADS), std::end(HEADS), [&](std::string_view h) { return bytes.starts_with(h); });
}

// Why the marked build in `dir` cannot be started as it is, or none when it
// can: its game is missing or no program (a virus scanner, a user, a disk
// that lost it), or not the bytes its record gives (a file cut short on
// disk passes the first check and crashes at every start). A marker with
// no record (an earlier version's) cannot vouch for the game: that build is
// made again too, once.
std::optional<std::string> damage_of(const std::string& dir) {
    const std::string game = path::join(dir, GAME_PROGRAM);
    auto damaged = [](const std::string& what) { return fmt::format("because the built game was damaged ({})", what); };
    auto meta = platform::metadata(game);
    if (!meta && platform::is_not_found(meta.error())) return damaged(fmt::format("{} is missing", GAME_PROGRAM));
    if (!meta) return damaged(fmt::format("{} cannot be read: {}", GAME_PROGRAM, meta.error().text()));
    if (meta->kind != platform::FileKind::File || !looks_like_program(game))
        return damaged(fmt::format("{} is not a program any more", GAME_PROGRAM));
    auto text = platform::read_text(path::join(dir, COMPLETE), MAX_RECORD);
    const std::optional<GameRecord> recorded = text ? parse_record(*text) : std::nullopt;
    if (!recorded) return std::string("because its earlier build cannot be checked (it holds no record of its game)");
    if (meta->size != recorded->size)
        return damaged(fmt::format("{} is {} bytes, {} when it was built", GAME_PROGRAM, meta->size, recorded->size));
    auto now = game_record(game, recorded->size);
    if (!now) return damaged(fmt::format("{} cannot be read: {}", GAME_PROGRAM, now.error().text()));
    if (now->sha256 != recorded->sha256) return damaged(fmt::format("{} is not the file that was built", GAME_PROGRAM));
    return std::nullopt;
}

// Why a build of the ROM is made again: its own build is marked but
// damaged, or the cache holds a finished build of it under another key.
// None for a first build.
std::optional<std::string> again_because(const std::string& cache, const std::string& key, const std::string& prefix,
                                         const GameProfile& profile, bool fast) {
    if (const std::string own = path::join(cache, key); platform::exists(path::join(own, COMPLETE)))
        if (auto damage = damage_of(own)) return damage;
    auto names = platform::list_dir(cache);
    if (!names) return std::nullopt;
    // The key the same program and profile give with the other --fast choice.
    const std::string twin = prefix + fingerprint(!fast, profile);
    std::optional<std::string> why;
    for (const std::string& name : *names) {
        if (!name.starts_with(prefix) || name == key || name.size() != key.size() || !is_cache_entry_name(name) ||
            !platform::exists(path::join(path::join(cache, name), COMPLETE)))
            continue;
        if (name != twin) return std::string("because the program or its profile changed");
        why = fast ? "with --fast" : "without --fast";
    }
    return why;
}

// What a player is told of a game that the system ended: how it ended and,
// for a crash, the command that has it built again (naming the cache folder
// when `clean` would not find it by itself), since a build damaged on disk
// is one cause the player can undo. A game ended from outside is no fault
// of its build.
std::string abnormal_stop(const platform::AbnormalEnd& end, const PortOptions& options) {
    if (!end.crash)
        return fmt::format("error: the game was ended from outside by {}{}.", end.how,
                           end.how == "SIGKILL" ? " (sent by a user, or by the system when memory runs short)" : "");
    std::string command = fmt::format("vannic clean \"{}\"", path::display(options.rom));
    if (cache_folder(std::nullopt) != options.cache)
        command += fmt::format(" --cache \"{}\"", path::display(options.cache));
    return fmt::format("error: the game crashed ({}). Its build may be damaged: `{}` deletes it, and the next run "
                       "builds it again.",
                       end.how, command);
}

// Makes the build in <key>.tmp<pid> and renames it into place; the text of
// a failure.
Result<void> make_build(const BuildContext& context, const std::string& cache, const std::string& key,
                        const std::string& prefix) {
    const std::string build_dir = path::join(cache, key);
    const std::string temp = path::join(cache, fmt::format("{}.tmp{}", key, platform::process_id()));
    (void)platform::remove_tree(temp);
    if (auto made = platform::create_dirs(temp); !made) return err(platform::path_error(temp, made.error()));
    // Whatever step fails, the temporary folder goes (a full disk gets its
    // room back).
    auto done = build(context, temp);
    if (done) done = mark_complete(temp);
    if (done) {
        (void)platform::remove_tree(build_dir);
        if (auto moved = platform::rename(temp, build_dir); !moved)
            done = err(platform::path_error(build_dir, moved.error()));
    }
    if (!done) {
        (void)platform::remove_tree(temp);
        return done;
    }
    prune(cache, prefix, key);
    return {};
}

}  // namespace

Result<platform::FileLock> lock_build(const std::string& lock_path, const std::function<void()>& waiting) {
    auto held = platform::FileLock::lock(lock_path, waiting);
    if (held) return std::move(*held);
    // The lock is a plain file the program makes; whatever else stands there
    // is someone's, and the program does not delete it.
    auto link = platform::is_link(lock_path);
    auto meta = platform::metadata(lock_path);
    const char* what = link && *link                                        ? "a link"
                       : meta && meta->kind == platform::FileKind::Directory ? "a folder"
                       : meta && meta->kind == platform::FileKind::Other     ? "not a regular file"
                                                                             : nullptr;
    if (!what) return err(platform::path_error(lock_path, held.error()));
    return err(fmt::format("{} is not a lock file that vannic made (it is {}): remove it by hand, then run this again",
                           path::display(lock_path), what));
}

std::string cache_key(std::uint32_t crc, const std::string& fingerprint) {
    return fmt::format("{:08x}-{}", crc, fingerprint);
}

Result<Profiles> load_profiles(const PortOptions& options) {
    const std::vector<std::string> folders = games::search_dirs();
    auto listed = games::load_listed(options.games);
    if (!listed) return err(std::move(listed).error());
    return games::merge_profiles(folders, std::move(*listed));
}

Result<void> mark_complete(const std::string& folder) {
    const std::string game = path::join(folder, GAME_PROGRAM);
    auto record = game_record(game, MAX_GAME);
    if (!record) return err(platform::path_error(game, record.error()));
    if (auto marked = platform::write_file(path::join(folder, COMPLETE), record_text(*record)); !marked)
        return err(marked.error().text());
    return {};
}

bool is_built(const std::string& cache, const std::string& key) {
    const std::string dir = path::join(cache, key);
    return platform::exists(path::join(dir, COMPLETE)) && !damage_of(dir);
}

bool is_writable(const std::string& dir) {
    if (!platform::create_dirs(dir)) return false;
    // The probe is a new file of its own: a link left at its name is removed
    // as itself, never written through.
    const std::string probe = path::join(dir, ".write-test");
    (void)platform::remove_file(probe);
    if (!platform::write_new_file(probe, {})) return false;
    return platform::remove_file(probe).ok();
}

std::vector<std::string> saves_candidates() {
    std::vector<std::string> out;
#ifdef _WIN32
    if (auto exe = platform::executable_path())
        if (auto folder = path::parent(*exe); folder && !folder->empty()) out.push_back(path::join(*folder, "saves"));
    if (auto appdata = platform::env_var("APPDATA")) out.push_back(path::join(path::join(*appdata, "vannic"), "saves"));
#else
    std::optional<std::string> data = platform::env_var("XDG_DATA_HOME");
    if (!data || !path::is_absolute(*data)) {
        data.reset();
        if (auto home = platform::home_dir()) data = path::join(*home, ".local/share");
    }
    if (data) out.push_back(path::join(*data, "vannic/saves"));
#endif
    return out;
}

std::optional<std::string> explain_stop(std::string_view output) {
    static constexpr std::string_view MARK = "UNRESOLVED site=";
    std::size_t at = output.rfind(MARK);
    while (at != std::string_view::npos && at > 0 && output[at - 1] != '\n')
        at = output.rfind(MARK, at - 1);
    if (at == std::string_view::npos) return std::nullopt;
    // "UNRESOLVED site=%06X target=%06X", and nothing more on its line.
    const std::string_view line = output.substr(at, output.find_first_of("\r\n", at) - at);
    auto hex6 = [&](std::size_t from, unsigned& value) {
        if (line.size() < from + 6) return false;
        value = 0;
        for (char c : line.substr(from, 6)) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return false;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        return true;
    };
    unsigned site = 0, target = 0;
    if (line.size() != 36 || !hex6(16, site) || line.substr(22, 8) != " target=" || !hex6(30, target))
        return std::nullopt;
    const std::string s = disasm::fmt_addr(site), t = disasm::fmt_addr(target);
    return fmt::format(
        "error: the game stopped at {0} ({1}): an indirect jump that its profile does not describe.\n"
        "The jump at {0} went to {2}, a target the profile does not list: the profile needs a [[table]] for the "
        "jump\n"
        "at {0} ({2} is one of its targets), or a hook there where no table fits; see \"When a run stops\" in the "
        "README.",
        s, std::string(line), t);
}

namespace {

// Whether the folder holds the ROM's battery save or a state of one of its
// slots, named as the game names them: the ROM's file name up to its last
// '.', then ".srm" or ".sN.sst".
bool holds_saves_of(const std::string& folder, std::string_view rom) {
    const std::string_view name = path::file_name(rom).value_or(std::string_view());
    const std::string stem(name.substr(0, std::min(name.rfind('.'), name.size())));
    if (platform::exists(path::join(folder, stem + ".srm"))) return true;
    for (int slot = 1; slot <= 9; ++slot)
        if (platform::exists(path::join(folder, fmt::format("{}.s{}.sst", stem, slot)))) return true;
    return false;
}

}  // namespace

std::optional<std::string> saves_folder(const std::vector<std::string>& candidates, std::string_view rom) {
    // A later folder that takes files would hide the saves of an earlier one
    // that no longer does: that one is given, and the game writes next to
    // the ROM and finds those saves again by their time.
    for (const std::string& saves : candidates)
        if (is_writable(saves) || holds_saves_of(saves, rom)) return saves;
    // None takes files. The first that is there (a read-only folder, a link
    // to a drive that is not mounted) may hold the player's saves: the game
    // still reads them, and says at its start where new ones go, as it does
    // for a folder it cannot make.
    for (const std::string& saves : candidates) {
        auto link = platform::is_link(saves);
        if (platform::exists(saves) || (link && *link)) return saves;
    }
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

std::vector<std::string> game_arguments(const PortOptions& options, const GameProfile& profile) {
    std::vector<std::string> args = {options.rom};
    if (profile.dir)
        if (auto dir = platform::absolute(*profile.dir)) args.insert(args.end(), {"--game-dir", *dir});
    if (auto saves = saves_folder(saves_candidates(), options.rom)) args.insert(args.end(), {"--saves-dir", *saves});
    args.insert(args.end(), options.game_args.begin(), options.game_args.end());
    return args;
}

Result<RunOutcome, PortError> build_and_launch(const PortOptions& options, const std::optional<Compiler>& compiler,
                                               const std::optional<Sdl2>& sdl2, Reporter& reporter) {
    auto rom = Rom::load(options.rom);
    if (!rom) return err(failure(FailureKind::Other, std::move(rom).error()));
    auto profiles = load_profiles(options);
    if (!profiles) return err(failure(FailureKind::Other, "error: " + profiles.error()));
    for (const std::string& warning : profiles->warnings) reporter.status(warning);
    const std::uint32_t crc = rom->crc32();
    const GameProfile* profile = nullptr;
    for (const GameProfile& p : profiles->profiles)
        if (p.crc32 == crc) {
            profile = &p;
            break;
        }
    if (!profile) return err(failure(FailureKind::UnknownRom, unknown_rom(crc, *profiles, options)));

    const std::string key = cache_key(crc, fingerprint(options.fast, *profile));
    const std::string prefix = fmt::format("{:08x}-", crc);
    RunOutcome outcome{path::join(options.cache, key), false, std::nullopt, std::nullopt};
    if (!is_built(options.cache, key)) {
        if (!compiler) return err(failure(FailureKind::MissingToolchain, std::string(NO_COMPILER)));
        if (!sdl2) return err(failure(FailureKind::MissingToolchain, missing_sdl2()));
        auto build_failed = [](std::string text) {
            return err(failure(FailureKind::BuildFailed, "error: the build failed:\n" + text));
        };
        if (auto made = make_cache_folder(options.cache); !made)
            return build_failed(platform::path_error(options.cache, made.error()));
        // One run of a ROM builds at a time: another run's temporary folder
        // or fresh build is never removed under it. A build another run
        // completed meanwhile is taken as it is.
        auto lock = lock_build(path::join(options.cache, prefix + "lock"), [&] {
            reporter.status("waiting for another build of the same game to finish");
        });
        if (!lock) return build_failed(std::move(lock).error());
        if (!is_built(options.cache, key)) {
            const BuildContext context{compiler, sdl2,         reporter,
                                       *profile, rom->bytes(), options.fast,
                                       again_because(options.cache, key, prefix, *profile, options.fast)};
            if (auto made = make_build(context, options.cache, key, prefix); !made)
                return build_failed(std::move(made).error());
            outcome.built_now = true;
        }
    }
    if (!options.launch) {
        reporter.status(fmt::format("{} is ready: {}", profile->name,
                                    path::display(path::join(outcome.build_dir, GAME_PROGRAM))));
        return outcome;
    }

    platform::Command game{path::join(outcome.build_dir, GAME_PROGRAM), game_arguments(options, *profile),
                           std::nullopt, outcome.build_dir, {}, true};
    game.tee_stdout = true;
    game.passes_interrupts = true;
    reporter.game_starting();
    auto done = platform::run(game);
    if (!done) return err(failure(FailureKind::BuildFailed, "error: cannot start the game: " + done.error().text()));
    outcome.exit_code = done->code;
    if (auto end = platform::abnormal_end(*done)) outcome.stop = abnormal_stop(*end, options);
    else if (done->code == 5) outcome.stop = explain_stop(done->out);
    return outcome;
}

}  // namespace ostrel::port
