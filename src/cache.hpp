// The port's cache folder as the program's own: each cache folder the
// program creates gets a marker file, and only a folder that holds it is
// one that `clean` may empty and remove. A folder that was there before
// (a mistyped --cache, a player's folder) never gets one.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace ostrel::port {

// The marker's name, and the first line of its text.
inline constexpr std::string_view CACHE_MARKER = "vannic-cache.txt";
inline constexpr std::string_view CACHE_MARKER_HEAD = "This folder is vannic's cache.";

// Creates the cache folder with its missing parents and, when the folder
// itself was missing, writes the marker into it (a failure of that is
// ignored: the folder then stays unmarked). The system's error when the
// folder cannot be made.
platform::IoResult<void> make_cache_folder(const std::string& cache);

// Whether the folder holds the marker: a regular file at its name (not a
// link) whose text begins with its first line.
bool is_marked_cache(const std::string& cache);

}  // namespace ostrel::port
