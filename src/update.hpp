// Self-update: the program knows its repository and version from
// update.info beside the executable, and keeps the user's choices in
// update.txt in the data folder (the port's cache folder). A check asks the
// release service for the latest release (curl, else wget); an install
// downloads the release's package, verified against the release's
// SHA256SUMS, unpacks it with tar, stages every file beside its target and
// only then puts them in place. Only https addresses, or plain http to this
// machine, are ever fetched, and nothing outside the program folder is
// written: a package holds plain files and folders only, and a link where
// it writes in the program folder refuses the install. A file in use is
// moved aside to "<name>.old" and its name recorded in the work folder, and
// the next launcher start deletes what is recorded, nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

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

// ---- the check ----

// The latest release as the service describes it.
struct Release {
    std::string tag;
    std::string page;
    std::vector<std::pair<std::string, std::string>> assets;  // name, download address
};

struct UpdateCheck {
    enum class Kind { Nothing, Available, Skipped, Error };
    Kind kind = Kind::Nothing;
    std::string text;  // Available: the tag; Error: what went wrong
    bool operator==(const UpdateCheck&) const = default;
};

// Seconds between two automatic queries.
inline constexpr std::uint64_t QUERY_INTERVAL = 86400;

// https, or plain http to 127.0.0.1 or localhost exactly, with an optional
// port, followed by the end or "/".
bool acceptable_address(std::string_view address);

// VANNIC_UPDATE_API when it is an acceptable address, else the service's
// public API.
std::string api_base();

// The answers of the service are small: a release page, a checksum list.
inline constexpr std::uint64_t MAX_RELEASE_BYTES = 512 * 1024;
inline constexpr std::uint64_t MAX_SUMS_BYTES = 16 * 1024;
// The whole of a query, as curl's --max-time; wget is stopped at it.
inline constexpr unsigned QUERY_SECONDS = 20;

// The body at the address: curl, or wget when curl cannot be started. A body
// of more than `max_bytes` is not read further and fails.
Result<std::string> http_get(const std::string& address, std::uint64_t max_bytes);

// The latest release of owner/name.
Result<Release> latest_release(const std::string& repo);

// Whether the tag's version is greater than the current one; numbers
// compared one by one, the shorter list padded with zeros. False when
// either is not a version.
bool is_newer(std::string_view tag, std::string_view current);

// Whether a newer version is there: automatic checks (manual false) only
// when update.txt has them on, asking the service at most once a day.
UpdateCheck check(const std::string& data_dir, const AppInfo& info, bool manual);

// The question's text with every "{tag}", then every "{current}", replaced.
std::string offer_text(std::string_view text, std::string_view tag, std::string_view current);

// The install's work folder in the data folder.
std::string work_folder(const std::string& data_dir);

// Deletes the "<name>.old" files that installs into the program folder
// moved aside, as recorded in the work folder: only files, never a link or
// anything reached through one. A file that cannot be deleted yet (still in
// use) stays recorded for the next call.
void remove_old_files(const std::string& program_dir, const std::string& work_dir);

// ---- the install ----

// The lower-case digest SHA256SUMS gives for the file name.
std::optional<std::string> sha256_for(std::string_view sums, std::string_view name);

// The first sub-folder among the names listed in the folder (links
// followed).
std::optional<std::string> package_root(const std::string& folder, const std::vector<std::string>& names);

// What a package may unpack to: a release is a few MiB in some dozens of
// files, so these leave plenty of room and stop an archive that unpacks to
// far more than it downloads.
inline constexpr std::uint64_t MAX_UNPACKED = std::uint64_t{256} << 20;
inline constexpr std::size_t MAX_ENTRIES = 10000;

// Copies the source tree over the target: refused before anything changes
// when a path it writes in the target, or a folder on the way, is a link,
// when a file of the tree is named as the install's own copies (".new",
// ".old"), or when a file meets a folder of the target or a folder a file;
// every file first to its ".new" name, made new (any failure removes what
// was staged and leaves the target as it was), then each put in place,
// through "<name>.old" for a file in use, and update.info last. The names
// of the files moved aside, relative to the target with "/" between
// folders, are added to `moved_aside`.
Result<void> install_tree(const std::string& source, const std::string& target,
                          std::vector<std::string>& moved_aside);

// "cannot run tar: {}".
std::string tar_error(std::string_view system_error);

// Downloads, verifies, unpacks (within MAX_UNPACKED and MAX_ENTRIES; no
// links, no file of several names) and installs the latest release over
// the program folder; the new version (leading "v"s removed). The work
// folder is removed at the end whatever the outcome, but for its record of
// the files moved aside.
Result<std::string> install(const AppInfo& info, const std::string& program_dir, const std::string& work_dir);

}  // namespace ostrel::update
