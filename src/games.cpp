/*
 * Loads game profiles from TOML files together with the .c and .h files of a folder named after
 * each profile's stem, and merges them into one list keyed by ROM CRC-32. load_profiles takes the
 * search folders from search_dirs, loads the command-line files through load_listed, where any
 * failure is an error, and passes both to merge_profiles. merge_profiles keeps the listed profiles
 * first, then adds each folder's profiles whose CRC is not present yet. A folder file that fails
 * to load becomes a warning.
 */
#include "games.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "config.hpp"
#include "platform/platform.hpp"

namespace ostrel {

namespace {

std::string cannot_read(const std::string& p, const platform::IoError& e) {
    return fmt::format("cannot read {}: {}", path::display(p), e.text());
}

bool is_dir(const std::string& p) {
    auto m = platform::metadata(p);
    return m && m->kind == platform::FileKind::Directory;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The .c and .h files directly in `dir`, sorted by name.
Result<std::vector<Source>> load_sources(const std::string& dir) {
    auto names = platform::list_dir(dir);
    if (!names) return err(cannot_read(dir, names.error()));
    std::vector<Source> sources;
    for (const std::string& name : *names) {
        std::string p = path::join(dir, name);
        auto meta = platform::metadata(p);
        // Entries that cannot be examined are skipped like folders rather than treated as errors.
        if (!meta || meta->kind == platform::FileKind::Directory) continue;
        std::string shown = path::display(name);
        // The test runs on the displayed name and is case-sensitive, so a file named "X.C" is not
        // loaded.
        if (!ends_with(shown, ".c") && !ends_with(shown, ".h")) continue;
        auto text = platform::read_text(p, config::MAX_FILE_SIZE);
        // One unreadable C file fails the whole profile.
        if (!text) return err(cannot_read(p, text.error()));
        sources.push_back(Source{name, std::move(text).value()});
    }
    // Sorting by name makes the order, and with it the fingerprint, independent of the order the
    // system lists the files in.
    std::sort(sources.begin(), sources.end(),
              [](const Source& a, const Source& b) { return a.name < b.name; });
    return sources;
}

std::string same_crc(const GameProfile& first, const GameProfile& second) {
    // The CRC is printed in upper-case hexadecimal, eight digits.
    return fmt::format("{} and {} are both for CRC32 {:08X}", first.origin, second.origin, first.crc32);
}

bool has_crc(const std::vector<GameProfile>& list, std::uint32_t crc) {
    return std::any_of(list.begin(), list.end(), [&](const GameProfile& p) { return p.crc32 == crc; });
}

}  // namespace

Result<GameProfile> GameProfile::from_text(std::string text, std::vector<Source> sources, std::string origin) {
    auto config = config::Config::parse(text);
    if (!config) return err(fmt::format("{}: {}", origin, config.error()));
    if (!config->game)
        return err(fmt::format("{}: the profile has no [game] section (id, name and crc32)", origin));
    // id, name and crc32 come from the parsed [game] section, while the unparsed text is kept
    // whole in config.
    GameProfile p;
    p.id = config->game->id;
    p.name = config->game->name;
    p.crc32 = config->game->crc32;
    p.config = std::move(text);
    p.sources = std::move(sources);
    p.origin = std::move(origin);
    return p;
}

namespace games {

std::vector<std::string> search_dirs() {
    std::vector<std::string> dirs{"games"};
    auto exe = platform::executable_path();
    if (!exe) return dirs;
    auto parent = path::parent(*exe);
    if (!parent) return dirs;
    std::string beside = path::join(*parent, "games");
    // If either path cannot be canonicalized, both folders are kept, even when they are the same
    // folder.
    auto here = platform::canonicalize("games");
    auto there = platform::canonicalize(beside);
    if (here && there && *here == *there) return dirs;
    dirs.push_back(beside);
    return dirs;
}

std::vector<std::string> profile_files(const std::string& dir, const std::vector<std::string>& names) {
    std::vector<std::string> files;
    for (const std::string& name : names) {
        std::string p = path::join(dir, name);
        auto meta = platform::metadata(p);
        if (!meta || meta->kind == platform::FileKind::Directory) continue;
        if (path::extension(name) != "toml") continue;
        files.push_back(std::move(p));
    }
    return files;
}

Result<GameProfile> load_profile(const std::string& p) {
    auto text = platform::read_text(p, config::MAX_FILE_SIZE);
    if (!text) return err(cannot_read(p, text.error()));

    // The C folder is named after the profile's stem, beside it.
    std::optional<std::string> dir;
    if (auto stem = path::file_stem(p)) {
        // For a bare file name, the parent is empty, and the folder is looked up by its stem
        // alone, relative to the working folder.
        std::string candidate = path::join(path::parent(p).value_or(""), *stem);
        // A missing folder, or a file under that name, leaves the profile with no C sources, which
        // is not an error.
        if (is_dir(candidate)) dir = std::move(candidate);
    }
    std::vector<Source> sources;
    if (dir) {
        auto loaded = load_sources(*dir);
        if (!loaded) return err(std::move(loaded).error());
        sources = std::move(loaded).value();
    }
    auto profile = GameProfile::from_text(std::move(text).value(), std::move(sources), path::display(p));
    if (!profile) return profile;
    // dir is set only on success, after from_text has checked the TOML.
    profile->dir = std::move(dir);
    return profile;
}

Result<std::vector<GameProfile>> load_listed(const std::vector<std::string>& paths) {
    std::vector<GameProfile> out;
    for (const std::string& p : paths) {
        auto profile = load_profile(p);
        if (!profile) return err(std::move(profile).error());
        out.push_back(std::move(profile).value());
    }
    return out;
}

Result<Profiles> merge_profiles(const std::vector<std::string>& dirs, std::vector<GameProfile> listed) {
    Profiles result;
    for (GameProfile& p : listed) {
        // Two listed files for one ROM are an error: given a.toml and b.toml both for CRC X, the
        // message names a.toml first.
        for (const GameProfile& q : result.profiles)
            if (q.crc32 == p.crc32) return err(same_crc(q, p));
        result.profiles.push_back(std::move(p));
    }
    for (const std::string& dir : dirs) {
        auto names = platform::list_dir(dir);
        if (!names) continue;  // a missing folder has no profiles
        std::vector<std::string> files = profile_files(dir, *names);
        // The sorted paths decide which file counts as first in a duplicate message, whatever
        // order the system lists them in.
        std::sort(files.begin(), files.end());
        std::vector<GameProfile> found;
        std::map<std::uint32_t, std::size_t> by_crc;  // first of the folder for each ROM
        for (const std::string& f : files) {
            auto profile = load_profile(f);
            if (!profile) {
                // A folder profile that fails is only warned about, unlike a listed one, and its
                // CRC takes part in no duplicate check.
                result.warnings.push_back("warning: ignoring " + profile.error());
                continue;
            }
            found.push_back(std::move(profile).value());
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            auto [it, fresh] = by_crc.emplace(found[i].crc32, i);
            // Duplicates are checked inside one folder only, after all of its files have loaded.
            if (!fresh) return err(same_crc(found[it->second], found[i]));
        }
        for (GameProfile& p : found)
            if (!has_crc(result.profiles, p.crc32)) result.profiles.push_back(std::move(p));
    }
    return result;
}

Result<Profiles> load_profiles(const std::vector<std::string>& paths) {
    std::vector<std::string> dirs = search_dirs();
    auto listed = load_listed(paths);
    if (!listed) return err(std::move(listed).error());
    return merge_profiles(dirs, std::move(listed).value());
}

}  // namespace games
}  // namespace ostrel
