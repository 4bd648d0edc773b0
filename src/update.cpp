#include "update.hpp"

#include <vector>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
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

}  // namespace

std::string value_of(std::string_view text, std::string_view key) {
    for (std::string_view line : split(text, '\n')) {
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return std::string(trim_white_space(line.substr(key.size() + 1)));
    }
    return "";
}

bool is_version(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    for (std::string_view part : split(text, '.'))
        if (!parse_u64(part)) return false;
    return true;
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
    (void)platform::create_dirs(data_dir);
    (void)platform::write_file(path::join(data_dir, "update.txt"),
                               fmt::format("check={}\nlast={}\ntag={}\npage={}\nskipped={}\n", state.check ? 1 : 0,
                                           state.last, state.tag, state.page, state.skipped));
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

}  // namespace ostrel::update
