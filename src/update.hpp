// Self-update: the program knows its repository and version from
// update.info beside the executable, and keeps the user's choices in
// update.txt in the data folder (the port's cache folder).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::update {

// A valid update.info.
struct AppInfo {
    std::string repo;     // owner/name
    std::string version;  // as written, a leading "v" kept
    bool operator==(const AppInfo&) const = default;
};

// update.txt.
struct UpdateState {
    bool check = false;      // automatic checks are on
    std::uint64_t last = 0;  // seconds since 1970 of the last successful query
    std::string tag;         // the latest release's tag, as that query gave it
    std::string page;        // its web page
    std::string skipped;     // the tag the user chose to skip
    bool operator==(const UpdateState&) const = default;
};

// update.info of the folder: repo owner/name (one "/", no space) and a
// version of numbers separated by "." (one leading "v" allowed).
std::optional<AppInfo> read_info(const std::string& folder);

// update.info beside the running executable.
std::optional<AppInfo> app_info();

// update.txt of the data folder; every field empty when it cannot be read.
UpdateState load_state(const std::string& data_dir);

// Writes update.txt whole (making the folder); a failure is ignored.
void save_state(const std::string& data_dir, const UpdateState& state);

// Reads update.txt, changes one field, writes it.
void set_check(const std::string& data_dir, bool check);
void skip_version(const std::string& data_dir, const std::string& tag);

// The value of the first line "key=..." of a key=value text, white space
// trimmed; empty when there is none.
std::string value_of(std::string_view text, std::string_view key);

// A version: one optional leading "v", then numbers (each digits within 64
// bits, optionally after one "+") separated by ".".
bool is_version(std::string_view text);

}  // namespace ostrel::update
