// Path texts and their parts. A path is kept as the bytes the system uses
// (UTF-8 on Windows, where the platform layer converts), so that any file a
// user names can be opened; only its display form is made valid UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::path {

#ifdef _WIN32
inline constexpr char separator = '\\';
#else
inline constexpr char separator = '/';
#endif

bool is_separator(char c);

// The last component, ignoring trailing separators and "." components;
// nothing for an empty path, a root, or "." alone.
std::optional<std::string_view> last_component(std::string_view p);

// The last component unless it is "..".
std::optional<std::string_view> file_name(std::string_view p);

// The stem of a file name: the whole name when it is "..", holds no '.', or
// its only '.' is its first character; else the part before the last '.'.
std::string_view stem_of(std::string_view name);

// stem_of(file_name(p)); nothing when there is no file name.
std::optional<std::string_view> file_stem(std::string_view p);

// The part after the last '.' of the file name, when the stem is not the
// whole name.
std::optional<std::string_view> extension(std::string_view p);

// The path without its last component: "" for a bare name, nothing for a
// root or an empty path.
std::optional<std::string_view> parent(std::string_view p);

// `base` followed by `rest`, with one separator between; `rest` alone when it
// is absolute or `base` is empty.
std::string join(std::string_view base, std::string_view rest);

bool is_absolute(std::string_view p);

// The form in which messages show a path: its text with invalid UTF-8
// replaced by U+FFFD.
std::string display(std::string_view p);

}  // namespace ostrel::path
