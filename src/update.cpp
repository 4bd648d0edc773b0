#include "update.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cache.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "download.hpp"
#include "platform/platform.hpp"

namespace ostrel::update {

namespace {

// update.info and update.txt hold a few short lines.
constexpr std::uint64_t MAX_FILE = 64 * 1024;

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Digits within 64 bits, optionally after one "+".
std::optional<std::uint64_t> parse_u64(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool is_repo(std::string_view repo) {
    return split(repo, '/').size() == 2 && repo.find(' ') == std::string_view::npos;
}

std::string read_or_empty(const std::string& file) {
    auto text = platform::read_text(file, MAX_FILE);
    return text ? std::move(*text) : std::string();
}

// The numbers of a version, one leading "v" dropped.
std::optional<std::vector<std::uint64_t>> version_numbers(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : split(text, '.')) {
        auto n = parse_u64(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    return numbers;
}

// Seconds since 1970, 0 before it.
std::uint64_t now_seconds() {
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return since.count() > 0 ? static_cast<std::uint64_t>(since.count()) : 0;
}

constexpr std::string_view DEFAULT_API = "https://api.github.com";
constexpr std::string_view USER_AGENT = "vannic-updater";
constexpr std::string_view PACKAGE_SUFFIX = "-win64.zip";

// Only the reader's message is wanted of a failed parse, read again for
// it.
class ErrorOnly : public nlohmann::json::json_sax_t {
public:
    std::string message;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) override {
        message = e.what();
        return false;
    }
};

bool has_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

const std::string* string_field(const nlohmann::json& value, const char* name) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(name);
    return it != value.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

Result<Release> release_of(const std::string& body) {
    const std::string text = lossy_utf8(body);
    // Strict: after the value only white space may follow.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        ErrorOnly sax;
        nlohmann::json::sax_parse(text, &sax);
        return err(fmt::format("not a release: {}", sax.message));
    }
    const std::string* tag = string_field(value, "tag_name");
    if (!tag) return err("no tag_name");
    const std::string* page = string_field(value, "html_url");
    if (!page) return err("no html_url");
    // The page is stored in update.txt, one value a line.
    if (!acceptable_address(*page) || has_control(*page) || !is_version(*tag))
        return err(fmt::format("unusable release {}", *tag));
    Release release{*tag, *page, {}};
    if (auto assets = value.find("assets"); assets != value.end() && assets->is_array()) {
        for (const nlohmann::json& asset : *assets) {
            const std::string* name = string_field(asset, "name");
            const std::string* address = string_field(asset, "browser_download_url");
            if (name && address && acceptable_address(*address)) release.assets.emplace_back(*name, *address);
        }
    }
    return release;
}

// A name that stays inside the folder it is joined to.
bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// The files an install moved aside to "<name>.old" are listed in the work
// folder until a launcher start deletes them: the program folder on the
// first line, then one name a line, relative to it with "/" between
// folders. Nothing else named ".old" is ever the program's to delete.
constexpr std::string_view OLD_FILES = "old-files.txt";
constexpr std::uint64_t MAX_OLD_FILES = 1 << 20;

// The names recorded for the program folder; none for another folder's
// record.
std::vector<std::string> recorded_old_files(const std::string& work_dir, const std::string& program_dir) {
    auto text = platform::read_text(path::join(work_dir, OLD_FILES), MAX_OLD_FILES);
    if (!text) return {};
    const std::vector<std::string_view> lines = split(*text, '\n');
    if (lines[0] != program_dir) return {};
    std::vector<std::string> names;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!lines[i].empty()) names.emplace_back(lines[i]);
    return names;
}

// The work folder, in the data folder (the port's cache folder), which is
// made as the port makes it.
platform::IoResult<void> make_work_folder(const std::string& work_dir) {
    if (auto data = path::parent(work_dir); data && !data->empty())
        if (auto made = port::make_cache_folder(std::string(*data)); !made) return made;
    return platform::create_dirs(work_dir);
}

// Writes the record (making the work folder), or removes it when there is
// nothing to record. A name that would break its lines is not recorded: its
// file stays.
void record_old_files(const std::string& work_dir, const std::string& program_dir,
                      const std::vector<std::string>& names) {
    const std::string record = path::join(work_dir, OLD_FILES);
    if (names.empty() || has_control(program_dir)) {
        (void)platform::remove_file(record);
        return;
    }
    std::string text = program_dir + "\n";
    for (const std::string& name : names)
        if (!has_control(name)) text += name + "\n";
    (void)make_work_folder(work_dir);
    (void)platform::replace_file(record, text);
}

// Deletes "<name>.old" of a recorded name when it is a file in folders of
// the program's own: never through a link, never a link itself. False when
// the file is there still (in use), so that a later start tries again.
bool remove_moved_aside(const std::string& program_dir, std::string_view name) {
    const std::vector<std::string_view> parts = split(name, '/');
    std::string at = program_dir;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!is_plain_name(parts[i])) return true;
        at = path::join(at, i + 1 < parts.size() ? std::string(parts[i]) : std::string(parts[i]) + ".old");
        auto link = platform::is_link(at);
        auto meta = platform::metadata(at);
        const auto kind = i + 1 < parts.size() ? platform::FileKind::Directory : platform::FileKind::File;
        if (!link || *link || !meta || meta->kind != kind) return true;
    }
    return platform::remove_file(at).ok();
}

// What a package may not hold, the first found in its tree, as its path
// below the folder. A package holds plain files and folders only: a link
// (or junction) would bring a file or folder of the user's machine into the
// program folder, and a file of several names (hard links) would be copied
// in full once for each, far past what the package unpacks to.
struct NotPlain {
    std::string path;
    bool hard = false;  // a file of several names, not a link
};

std::optional<NotPlain> first_not_plain(const std::string& folder, const std::string& below) {
    auto names = platform::list_dir(folder);
    if (!names) return std::nullopt;
    for (const std::string& name : *names) {
        const std::string entry = path::join(folder, name), shown = below.empty() ? name : below + "/" + name;
        auto link = platform::is_link(entry);
        if (!link) continue;  // the copy fails on it with the system's word
        if (*link) return NotPlain{shown};
        auto meta = platform::metadata(entry);
        if (!meta) continue;
        if (meta->kind == platform::FileKind::Directory) {
            if (auto inner = first_not_plain(entry, shown)) return inner;
        } else if (meta->links > 1) {
            return NotPlain{shown, true};
        }
    }
    return std::nullopt;
}

// Copies the file to a name made new for it: what stood there (a leftover,
// a link) is removed as itself first, never written through.
platform::IoResult<void> copy_to_new(const std::string& from, const std::string& fresh) {
    auto bytes = platform::read_file(from, MAX_UNPACKED);
    if (!bytes) return err(std::move(bytes).error());
    (void)platform::remove_file(fresh);
    return platform::write_new_file(fresh, *bytes);
}

// A file or folder of the package and where it goes.
struct Entry {
    std::string from;
    std::string to;
    std::string name;  // relative to the program folder, "/" between folders
    bool folder = false;
};

// The entries of the source tree, each folder before what it holds.
Result<void> list_tree(const std::string& source, const std::string& target, const std::string& below,
                       std::vector<Entry>& entries) {
    auto names = platform::list_dir(source);
    if (!names) return err(platform::path_error(source, names.error()));
    for (const std::string& name : *names) {
        Entry entry{path::join(source, name), path::join(target, name), below.empty() ? name : below + "/" + name};
        auto link = platform::is_link(entry.from);
        if (!link) return err(link.error().text());
        auto meta = platform::metadata(entry.from);
        entry.folder = !*link && meta && meta->kind == platform::FileKind::Directory;
        entries.push_back(entry);
        if (entry.folder)
            if (auto done = list_tree(entry.from, entry.to, entry.name, entries); !done) return done;
    }
    return {};
}

// The first place the package writes to that is a link in the program
// folder (every folder on the way is an entry too): what it leads to lies
// outside the program folder, which is all an install may change.
std::optional<std::string> first_target_link(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        auto link = platform::is_link(entry.to);
        if (link && *link) return entry.name;
    }
    return std::nullopt;
}

// The first entry that would meet the install's own names or the player's
// things in the program folder: a file named as a staged copy or a file
// moved aside (".new", ".old", in any case, as Windows reads names) would
// be taken for its neighbour's; a file where the program folder has a
// folder would move that folder (saves, profiles) aside, and a folder
// where it has a file would replace it. Refused before anything changes.
std::optional<std::string> first_clash(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        const std::string lower = ascii_lower(entry.name);
        if (!entry.folder && (lower.ends_with(".new") || lower.ends_with(".old")))
            return fmt::format("the package holds {}, a name the install uses for its own copies (.new, .old)",
                               quote(entry.name));
        auto meta = platform::metadata(entry.to);
        if (!meta) continue;
        if (!entry.folder && meta->kind == platform::FileKind::Directory)
            return fmt::format("the package holds a file {} where the program folder has a folder",
                               quote(entry.name));
        if (entry.folder && meta->kind != platform::FileKind::Directory)
            return fmt::format("the package holds a folder {} where the program folder has a file",
                               quote(entry.name));
    }
    return std::nullopt;
}

// A file of the package on its way into the program folder.
struct Staged {
    std::string fresh;   // <target>.new
    std::string target;
    std::string name;    // relative to the program folder, "/" between folders
};

// Creates the folder when it is missing, and notes it then, so that a
// failure can take it away again.
Result<void> make_folder(const std::string& folder, std::vector<std::string>& made) {
    const bool existed = platform::exists(folder);
    if (auto done = platform::create_dirs(folder); !done) return err(platform::path_error(folder, done.error()));
    if (!existed) made.push_back(folder);
    return {};
}

// Copies every file to its ".new" name beside its target, creating missing
// folders.
Result<void> stage(const std::vector<Entry>& entries, std::vector<Staged>& staged, std::vector<std::string>& made) {
    for (const Entry& entry : entries) {
        if (entry.folder) {
            if (auto done = make_folder(entry.to, made); !done) return done;
            continue;
        }
        const std::string fresh = entry.to + ".new";
        if (auto done = copy_to_new(entry.from, fresh); !done) return err(platform::path_error(fresh, done.error()));
        staged.push_back({fresh, entry.to, entry.name});
    }
    return {};
}

// Puts a staged file in place; a target in use (the running program) is
// moved aside to its ".old" name first, and its name noted.
Result<void> put_in_place(const Staged& file, std::vector<std::string>& moved_aside) {
    if (platform::rename(file.fresh, file.target)) return {};
    const std::string old = file.target + ".old";
    (void)platform::remove_file(old);
    if (auto done = platform::rename(file.target, old); !done)
        return err(platform::path_error(file.target, done.error()));
    if (std::find(moved_aside.begin(), moved_aside.end(), file.name) == moved_aside.end())
        moved_aside.push_back(file.name);
    if (auto done = platform::rename(file.fresh, file.target); !done)
        return err(platform::path_error(file.target, done.error()));
    return {};
}

// What unpacking the package would make, measured before anything is
// unpacked: the list of its entries, and its files unpacked to tar's
// standard output and counted there (their real size, whatever the archive
// claims).
Result<void> check_package_bounds(const std::string& archive, std::string_view name) {
    auto failed = [&](const platform::Finished& tar) {
        return err(fmt::format("cannot unpack {}: {}", name, trim_white_space(lossy_utf8(tar.err))));
    };
    // A name a line; a list past a KiB an entry has too many of them.
    platform::Command list{download::TAR, {"-tf", archive}, std::nullopt, std::nullopt, {}, false,
                           std::uint64_t{MAX_ENTRIES} * 1024};
    auto listed = platform::run(list);
    if (!listed) return err(tar_error(listed.error().text()));
    const auto entries = static_cast<std::size_t>(std::count(listed->out.begin(), listed->out.end(), '\n'));
    if (listed->output_cut || entries > MAX_ENTRIES)
        return err(fmt::format("the package holds more than {} entries: not installing", MAX_ENTRIES));
    if (listed->code != 0) return failed(*listed);
    platform::Command measure{download::TAR, {"-xOf", archive}, std::nullopt, std::nullopt, {}, false, MAX_UNPACKED};
    measure.count_stdout = true;
    auto measured = platform::run(measure);
    if (!measured) return err(tar_error(measured.error().text()));
    if (measured->output_cut)
        return err(fmt::format("the package unpacks to more than {} MiB: not installing", MAX_UNPACKED >> 20));
    if (measured->code != 0) return failed(*measured);
    return {};
}

// Downloads the package into the work folder, unpacks it there and installs
// it over the program folder.
Result<void> unpack_and_install(const std::string& name, const std::string& address, const std::string& digest,
                                const std::string& program_dir, const std::string& work_dir,
                                std::vector<std::string>& moved_aside) {
    if (auto done = make_work_folder(work_dir); !done) return err(platform::path_error(work_dir, done.error()));
    const std::string archive = path::join(work_dir, name);
    if (auto done = download::download_verified(address, digest, archive); !done) return done;
    if (auto bounded = check_package_bounds(archive, name); !bounded) return bounded;
    const std::string unpacked = path::join(work_dir, "x");
    if (auto done = platform::create_dirs(unpacked); !done) return err(done.error().text());
    auto tar = platform::run(platform::Command{download::TAR, {"-xf", archive, "-C", unpacked}, std::nullopt,
                                               std::nullopt, {}, false});
    if (!tar) return err(tar_error(tar.error().text()));
    if (tar->code != 0) return err(fmt::format("cannot unpack {}: {}", name, trim_white_space(lossy_utf8(tar->err))));
    if (auto found = first_not_plain(unpacked, ""))
        return err(fmt::format("the package holds a {}link ({}): not installing", found->hard ? "hard " : "",
                               quote(found->path)));
    auto names = platform::list_dir(unpacked);
    if (!names) return err(names.error().text());
    auto root = package_root(unpacked, *names);
    if (!root) return err("the package is empty");
    auto info_file = platform::metadata(path::join(*root, "update.info"));
    if (!info_file || info_file->kind != platform::FileKind::File)
        return err("the package has no update.info: not installing");
    return install_tree(*root, program_dir, moved_aside);
}

}  // namespace

std::string value_of(std::string_view text, std::string_view key) {
    for (std::string_view line : split(text, '\n')) {
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return std::string(trim_white_space(line.substr(key.size() + 1)));
    }
    return "";
}

bool is_version(std::string_view text) {
    return version_numbers(text).has_value();
}

std::optional<AppInfo> read_info(const std::string& folder) {
    auto text = platform::read_text(path::join(folder, "update.info"), MAX_FILE);
    if (!text) return std::nullopt;
    AppInfo info{value_of(*text, "repo"), value_of(*text, "version")};
    if (info.repo.empty() || info.version.empty() || !is_repo(info.repo) || !is_version(info.version))
        return std::nullopt;
    return info;
}

std::optional<AppInfo> app_info() {
    auto exe = platform::executable_path();
    if (!exe) return std::nullopt;
    auto folder = path::parent(*exe);
    if (!folder) return std::nullopt;
    return read_info(std::string(*folder));
}

UpdateState load_state(const std::string& data_dir) {
    const std::string text = read_or_empty(path::join(data_dir, "update.txt"));
    UpdateState state;
    state.check = value_of(text, "check") == "1";
    state.last = parse_u64(value_of(text, "last")).value_or(0);
    state.tag = value_of(text, "tag");
    state.page = value_of(text, "page");
    state.skipped = value_of(text, "skipped");
    return state;
}

void save_state(const std::string& data_dir, const UpdateState& state) {
    // Each value is one line of the file: one that would break it is not
    // remembered.
    auto line = [](const std::string& value) { return has_control(value) ? std::string() : value; };
    (void)port::make_cache_folder(data_dir);
    // Replaced whole, never written through whatever stands at the name.
    (void)platform::replace_file(path::join(data_dir, "update.txt"),
                                 fmt::format("check={}\nlast={}\ntag={}\npage={}\nskipped={}\n", state.check ? 1 : 0,
                                             state.last, line(state.tag), line(state.page), line(state.skipped)));
}

void set_check(const std::string& data_dir, bool check) {
    UpdateState state = load_state(data_dir);
    state.check = check;
    save_state(data_dir, state);
}

void skip_version(const std::string& data_dir, const std::string& tag) {
    UpdateState state = load_state(data_dir);
    state.skipped = tag;
    save_state(data_dir, state);
}

// ---- the check ----

bool acceptable_address(std::string_view address) {
    if (address.starts_with("https://")) return true;
    if (!address.starts_with("http://")) return false;
    address.remove_prefix(7);
    for (std::string_view host : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
        if (!address.starts_with(host)) continue;
        std::string_view rest = address.substr(host.size());
        if (rest.starts_with(':')) {
            rest.remove_prefix(1);
            const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
            if (digits == 0) return false;
            rest.remove_prefix(digits);
        }
        return rest.empty() || rest.starts_with('/');
    }
    return false;
}

std::string api_base() {
    auto value = platform::env_var("VANNIC_UPDATE_API");
    if (value && is_utf8(*value) && acceptable_address(*value)) return *value;
    return std::string(DEFAULT_API);
}

Result<std::string> http_get(const std::string& address, std::uint64_t max_bytes) {
    auto too_large = [&] { return err(fmt::format("{}: the answer is larger than {} KiB", address, max_bytes / 1024)); };
    auto too_slow = [&] { return err(fmt::format("{}: no answer within {} seconds", address, QUERY_SECONDS)); };
    const std::string seconds = std::to_string(QUERY_SECONDS);
    auto curl = platform::run(platform::Command{
        "curl",
        {"--fail", "--silent", "--location", "--connect-timeout", "6", "--max-time", seconds, "--max-filesize",
         std::to_string(max_bytes), "-H", fmt::format("User-Agent: {}", USER_AGENT), "-H",
         "Accept: application/vnd.github+json", address},
        std::nullopt, std::nullopt, {}, false, max_bytes, QUERY_SECONDS + 5});
    if (curl) {
        // 63: the size announced was over --max-filesize.
        if (curl->output_cut || (!curl->timed_out && curl->code == 63)) return too_large();
        if (curl->code == 0 && !curl->timed_out) return std::move(curl->out);
        // 28: one of curl's time-outs, of which --silent says nothing.
        if (curl->timed_out || curl->code == 28) return too_slow();
        return err(fmt::format("{}: {}", address, trim_white_space(lossy_utf8(curl->err))));
    }
    // wget has no limit of its own on the whole transfer: it is ended at
    // curl's.
    auto wget = platform::run(platform::Command{
        "wget",
        {"-q", "-O", "-", "--timeout=10", "--connect-timeout=6", fmt::format("--user-agent={}", USER_AGENT), address},
        std::nullopt, std::nullopt, {}, false, max_bytes, QUERY_SECONDS});
    if (!wget) return err("neither curl nor wget is available");
    if (wget->output_cut) return too_large();
    if (wget->timed_out) return too_slow();
    if (wget->code != 0) return err(fmt::format("{}: download failed", address));
    return std::move(wget->out);
}

Result<Release> latest_release(const std::string& repo) {
    auto body = http_get(fmt::format("{}/repos/{}/releases/latest", api_base(), repo), MAX_RELEASE_BYTES);
    if (!body) return err(std::move(body).error());
    return release_of(*body);
}

bool is_newer(std::string_view tag, std::string_view current) {
    auto a = version_numbers(tag), b = version_numbers(current);
    if (!a || !b) return false;
    const std::size_t n = std::max(a->size(), b->size());
    a->resize(n, 0);
    b->resize(n, 0);
    return *a > *b;
}

UpdateCheck check(const std::string& data_dir, const AppInfo& info, bool manual) {
    UpdateState state = load_state(data_dir);
    bool ask = manual;
    if (!manual) {
        if (!state.check) return {};
        const std::uint64_t now = now_seconds();
        const std::uint64_t since = state.last > now ? 0 : now - state.last;
        ask = (now > 0 && since >= QUERY_INTERVAL) || state.tag.empty();
    }
    if (ask) {
        auto release = latest_release(info.repo);
        if (!release) return {UpdateCheck::Kind::Error, std::move(release).error()};
        state.last = now_seconds();
        state.tag = release->tag;
        state.page = release->page;
        save_state(data_dir, state);
    }
    if (!is_newer(state.tag, info.version)) return {};
    if (state.tag == state.skipped) return {UpdateCheck::Kind::Skipped, state.tag};
    return {UpdateCheck::Kind::Available, state.tag};
}

std::string offer_text(std::string_view text, std::string_view tag, std::string_view current) {
    auto replace_all = [](std::string s, std::string_view what, std::string_view with) {
        for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
            s.replace(at, what.size(), with);
        return s;
    };
    return replace_all(replace_all(std::string(text), "{tag}", tag), "{current}", current);
}

std::string work_folder(const std::string& data_dir) { return path::join(data_dir, "update-work"); }

void remove_old_files(const std::string& program_dir, const std::string& work_dir) {
    const std::vector<std::string> names = recorded_old_files(work_dir, program_dir);
    if (names.empty()) return;
    std::vector<std::string> left;
    for (const std::string& name : names)
        if (!remove_moved_aside(program_dir, name)) left.push_back(name);
    record_old_files(work_dir, program_dir, left);
    // Empty once an install's record is done with; never removed otherwise.
    if (left.empty()) (void)platform::remove_dir(work_dir);
}

// ---- the install ----

std::optional<std::string> sha256_for(std::string_view sums, std::string_view name) {
    for (std::string_view line : split(sums, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::size_t end = 0;
        while (end < line.size() && !is_white_space(static_cast<unsigned char>(line[end]))) ++end;
        if (end == line.size()) continue;
        const std::string_view digest = line.substr(0, end);
        std::string_view listed = trim_white_space(line.substr(end));
        while (listed.starts_with('*')) listed.remove_prefix(1);
        const bool hex = digest.size() == 64 &&
                         std::all_of(digest.begin(), digest.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
        if (listed == name && hex) return ascii_lower(digest);
    }
    return std::nullopt;
}

std::optional<std::string> package_root(const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string entry = path::join(folder, name);
        auto meta = platform::metadata(entry);
        if (meta && meta->kind == platform::FileKind::Directory) return entry;
    }
    return std::nullopt;
}

Result<void> install_tree(const std::string& source, const std::string& target,
                          std::vector<std::string>& moved_aside) {
    std::vector<Entry> entries;
    if (auto listed = list_tree(source, target, "", entries); !listed) return listed;
    if (auto link = first_target_link(entries))
        return err(fmt::format("the program folder holds a link ({}): not installing; remove the link (what it "
                               "leads to stays as it is) and update again",
                               quote(*link)));
    if (auto clash = first_clash(entries)) return err(*clash + ": not installing");
    std::vector<Staged> staged;
    std::vector<std::string> made;
    auto staging = make_folder(target, made);
    if (staging) staging = stage(entries, staged, made);
    if (!staging) {
        for (const Staged& file : staged) (void)platform::remove_file(file.fresh);
        for (auto it = made.rbegin(); it != made.rend(); ++it) (void)platform::remove_tree(*it);
        return staging;
    }
    // update.info names the version: it changes only when everything else
    // is in place.
    const std::string info = path::join(target, "update.info");
    std::stable_partition(staged.begin(), staged.end(), [&](const Staged& file) { return file.target != info; });
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (auto done = put_in_place(staged[i], moved_aside); !done) {
            for (std::size_t j = i; j < staged.size(); ++j) (void)platform::remove_file(staged[j].fresh);
            return done;
        }
    }
    return {};
}

std::string tar_error(std::string_view system_error) { return fmt::format("cannot run tar: {}", system_error); }

Result<std::string> install(const AppInfo& info, const std::string& program_dir, const std::string& work_dir) {
    auto release = latest_release(info.repo);
    if (!release) return err(std::move(release).error());
    if (!is_newer(release->tag, info.version)) return err("there is no newer version");
    // The package's name becomes a file name in the work folder: a name
    // that could lead out of it is never taken.
    auto package = std::find_if(release->assets.begin(), release->assets.end(), [](const auto& asset) {
        return is_plain_name(asset.first) && asset.first.size() >= 10 && asset.first.ends_with(PACKAGE_SUFFIX);
    });
    if (package == release->assets.end())
        return err(fmt::format("the release {} has no package for this system", release->tag));
    auto sums_asset = std::find_if(release->assets.begin(), release->assets.end(),
                                   [](const auto& asset) { return asset.first == "SHA256SUMS"; });
    if (sums_asset == release->assets.end()) return err("the release has no SHA256SUMS: not installing");
    auto sums = http_get(sums_asset->second, MAX_SUMS_BYTES);
    if (!sums) return err(std::move(sums).error());
    auto digest = sha256_for(lossy_utf8(*sums), package->first);
    if (!digest) return err(fmt::format("SHA256SUMS does not list {}: not installing", package->first));

    // The names an earlier install moved aside, not yet deleted, stay
    // recorded across the work folder's removals.
    std::vector<std::string> moved_aside = recorded_old_files(work_dir, program_dir);
    auto clear_work = [&] {
        (void)platform::remove_tree(work_dir);
        record_old_files(work_dir, program_dir, moved_aside);
    };
    clear_work();
    // The package and its unpacked tree go whatever the outcome: a refused
    // package is never kept.
    auto done = unpack_and_install(package->first, package->second, *digest, program_dir, work_dir, moved_aside);
    clear_work();
    if (!done) return err(std::move(done).error());
    std::string_view version = release->tag;
    while (version.starts_with('v')) version.remove_prefix(1);
    return std::string(version);
}

}  // namespace ostrel::update
