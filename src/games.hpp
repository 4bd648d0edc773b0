// Game profiles: finding them in the `games` folders and in files named on
// the command line, loading each with the C files beside it, and merging them
// into one list with at most one profile per ROM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace ostrel {

// A named text: a profile's C file (its file name), or a generated or runtime
// file (a relative path with "/" between folders).
struct Source {
    std::string name;
    std::string text;
    bool operator==(const Source&) const = default;
};

struct GameProfile {
    std::string id;
    std::string name;
    std::string config;  // the whole TOML text, parsed again by each user
    std::vector<Source> sources;  // the C files of its folder, sorted by name
    std::string origin;  // the path as displayed; every message about the profile starts with it
    std::optional<std::string> dir;  // the C folder, when there is one
    std::uint32_t crc32 = 0;

    // A profile from its TOML text; it must parse and have a [game] section.
    static Result<GameProfile> from_text(std::string text, std::vector<Source> sources,
                                         std::string origin);
};

struct Profiles {
    std::vector<GameProfile> profiles;  // no two with the same crc32
    std::vector<std::string> warnings;  // "warning: ignoring {}", one per skipped file
};

namespace games {

// "games" in the working folder, then "games" beside the executable unless
// both are the same folder.
std::vector<std::string> search_dirs();

// The .toml files (not folders, links followed) among a folder's entries, in
// the order the system lists them.
std::vector<std::string> profile_files(const std::string& dir, const std::vector<std::string>& names);

// One profile file with the .c and .h files of the folder named after its stem.
Result<GameProfile> load_profile(const std::string& path);

// The profiles of the files given, in order; the first failure ends it.
Result<std::vector<GameProfile>> load_listed(const std::vector<std::string>& paths);

// The listed profiles, then those of each search folder whose ROM is not
// listed yet. Profiles of one source for one ROM are an error; a profile of a
// folder that fails to load is a warning.
Result<Profiles> merge_profiles(const std::vector<std::string>& dirs, std::vector<GameProfile> listed);

// search_dirs, load_listed of `paths`, merge_profiles.
Result<Profiles> load_profiles(const std::vector<std::string>& paths);

}  // namespace games
}  // namespace ostrel
