#include "cache.hpp"

#include "common/paths.hpp"

namespace ostrel::port {

namespace {

// What the marker says to a player who opens the folder.
constexpr std::string_view MARKER_TEXT =
    "This folder is vannic's cache.\n"
    "vannic made it for the games it builds from your ROMs; `vannic clean` deletes it with all it holds.\n"
    "Keep nothing of your own here.\n";
static_assert(MARKER_TEXT.starts_with(CACHE_MARKER_HEAD));

// The marker holds a few lines; anything larger is not the program's.
constexpr std::uint64_t MAX_MARKER = 4096;

}  // namespace

platform::IoResult<void> make_cache_folder(const std::string& cache) {
    // A name that holds anything, a link that leads nowhere included, is not
    // a folder made here.
    auto link = platform::is_link(cache);
    const bool missing = !link && platform::is_not_found(link.error());
    if (auto made = platform::create_dirs(cache); !made) return made;
    if (missing) {
        const std::string marker = path::join(cache, CACHE_MARKER);
        (void)platform::write_new_file(
            marker, {reinterpret_cast<const std::uint8_t*>(MARKER_TEXT.data()), MARKER_TEXT.size()});
    }
    return {};
}

bool is_marked_cache(const std::string& cache) {
    const std::string marker = path::join(cache, CACHE_MARKER);
    auto link = platform::is_link(marker);
    if (!link || *link) return false;
    auto text = platform::read_text(marker, MAX_MARKER);
    return text && text->starts_with(CACHE_MARKER_HEAD);
}

}  // namespace ostrel::port
