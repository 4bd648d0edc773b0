// The port role: turns the player's ROM into a cached native game. Also the
// ROM-bytes scanner, which keeps the ROM out of anything that is published
// or kept as a build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "common/console.hpp"

namespace ostrel::port {

// The port role's whole command line: the arguments after the program path
// (port-named executable) or after the word "port". Returns the exit code:
// 0, the game's own, or a failure kind. Without arguments the Windows build
// opens the launcher; a ROM without a console (dropped on the GUI build)
// runs with the launcher's reporter, which opens the window only when
// there is something to show.
int main(const std::vector<std::string>& args, Console& con);

// ---- command line ----

extern const std::string_view USAGE;

struct CommandLine {
    std::optional<std::string> rom;
    bool clean = false;
    std::vector<std::string> games;
    std::optional<std::string> cache;
    bool fast = false;
    bool launch = true;
    bool download_compiler = false;
    std::vector<std::string> game_args;
    bool operator==(const CommandLine&) const = default;
};

struct Parsed {
    enum class Kind { Line, Help, Usage };
    Kind kind = Kind::Line;
    CommandLine line;
    // What is wrong with a Usage line, when it is worth a line of its own
    // ("unknown option --bogus"); empty otherwise.
    std::string error;
};

// -h or --help anywhere before "--" asks for the usage, whatever else the
// line holds; otherwise the first wrong argument makes it a Usage line.
Parsed parse_command_line(const std::vector<std::string>& args);

// The cache folder: --cache, else VANNIC_CACHE (an empty value counts as not
// given), else the user's own cache (LOCALAPPDATA\vannic, then the user's
// temporary folder on Windows; $XDG_CACHE_HOME/vannic when absolute, then
// ~/.cache/vannic elsewhere), made absolute. None when there is no user
// folder to put it in.
std::optional<std::string> cache_folder(const std::optional<std::string>& option);

// Whether the name is one this program makes in its cache folder.
bool is_cache_entry_name(std::string_view name);

// `clean`: the ROM's builds, or (without a ROM) every entry and the folder,
// which must hold nothing but the program's own entries and be a folder the
// program made (its marker, or the user's own cache folder). Links are removed
// as themselves, never entered. A build in progress is waited for, and the
// folder looked at again after it. The exit code.
int clean(const std::string& cache, const std::optional<std::string>& rom, Console& con);

// ---- ROM-bytes scanner ----

// Any stretch of this many bytes that also occurs in the ROM is a finding.
inline constexpr std::size_t WINDOW = 32;

// Where the same 32 bytes start in the searched bytes and in the ROM.
struct WindowHit {
    std::size_t offset = 0;
    std::size_t rom_offset = 0;
    bool operator==(const WindowHit&) const = default;
};

// One finding in a folder tree.
struct RomHit {
    // The folder given, joined with the names down to the file.
    std::string path;
    // The byte offset in the file; for a hit among the file's hexadecimal
    // literals, the index of the first matching literal.
    std::size_t offset = 0;
    std::size_t rom_offset = 0;
    bool operator==(const RomHit&) const = default;
};

// The varied 32-byte windows of a ROM, for looking up the windows of other
// bytes. Padding, fills, ramps and short repeating patterns are never
// varied, so bytes that any two files could share by chance are not
// reported. The index borrows the ROM's bytes.
class RomIndex {
public:
    explicit RomIndex(std::span<const std::uint8_t> rom);

    // The first varied window of `buffer` that occurs in the ROM, with the
    // lowest ROM offset holding the same bytes.
    std::optional<WindowHit> find(std::span<const std::uint8_t> buffer) const;

    // How many windows of the ROM are varied, how many anchors are held, and
    // the bytes the index holds (for the benchmark and the tests).
    std::size_t windows() const { return windows_; }
    std::size_t anchors() const { return entries_.size(); }
    std::size_t memory() const;

private:
    // The index works on a key's slot (see port.cpp). The filter lets a slot
    // through when two bits of its word are set, chosen by its low bits (the
    // word by its top bits).
    static std::uint64_t filter_bits(std::uint64_t slot) {
        return std::uint64_t{1} << (slot & 63) | std::uint64_t{1} << (slot >> 6 & 63);
    }
    bool maybe(std::uint64_t slot) const;
    // The range of entries whose slots may equal the slot, or an empty one.
    std::pair<std::size_t, std::size_t> candidates(std::uint64_t slot) const;
    // The lowest ROM offset of a window equal to `window`, among the
    // candidates of its anchor's slot, the anchor `shift` bytes into it.
    std::optional<std::size_t> equal_window(std::pair<std::size_t, std::size_t> candidates, std::uint64_t slot,
                                            std::size_t shift, const std::uint8_t* window) const;
    std::uint64_t offset_mask() const { return (std::uint64_t{1} << offset_bits_) - 1; }

    std::span<const std::uint8_t> rom_;
    std::size_t windows_ = 0;
    // A flat table instead of a map of lists: one 64-bit entry per anchor
    // (see port.cpp), grouped by bucket (the top bits of its slot) and in
    // ascending ROM order within a bucket. An entry holds the anchor's ROM
    // offset in its low `offset_bits_` bits and the rest of its slot above.
    std::vector<std::uint64_t> entries_;
    std::vector<std::uint64_t> starts_;  // bucket b is entries_[starts_[b], starts_[b + 1])
    // A small filter in front of the table: most anchors that are not in the
    // ROM stop here, in a table small enough to stay in the cache.
    std::vector<std::uint64_t> filter_;
    unsigned offset_bits_ = 1;
    unsigned bucket_shift_ = 63;
    unsigned filter_shift_ = 64;
};

// Searches bytes that arrive in pieces, with the results RomIndex::find
// gives for all of them at once: a window across two pieces is found too.
// After a hit the search is over.
class StreamSearch {
public:
    explicit StreamSearch(const RomIndex& index) : index_(index) {}

    // Room for the next piece of at most `n` bytes; write it there, then
    // commit it. The room is valid until the next commit.
    std::span<std::uint8_t> space(std::size_t n);

    // Searches the `n` bytes just written into space(); the first hit of the
    // stream, its offset counted from the start of the stream.
    std::optional<WindowHit> commit(std::size_t n);

private:
    const RomIndex& index_;
    std::vector<std::uint8_t> buffer_;
    std::size_t kept_ = 0;   // the last bytes of the previous pieces, at the front
    std::size_t start_ = 0;  // stream offset of buffer_[0]
};

// The values of the two-digit hexadecimal literals of a text ("0x1F",
// "0X1f"; not "0x1F0"), taken from pieces of the text. No C syntax: literals
// in comments and strings count.
class HexLiterals {
public:
    // Extracts the literals that end in the next piece into `out`, which must
    // have room for text.size() / 4 + 1 values; returns how many.
    std::size_t feed(std::span<const std::uint8_t> text, std::uint8_t* out);

    // The end of the text, where a literal may end too: 0 or 1 value.
    std::size_t finish(std::uint8_t* out);

private:
    int state_ = 0;  // 0 searching, 1 after "0", 2 after "0x", 3 and 4 after each digit
    std::uint8_t first_ = 0, second_ = 0;
};

// The pieces in which files are read.
inline constexpr std::size_t CHUNK = 256 * 1024;

// Searches one file's raw bytes and, with `literals`, the values of its
// hexadecimal literals (a raw hit wins). A file that cannot be read, or is
// not a regular file, has no hit.
std::optional<WindowHit> search_file(const RomIndex& index, const std::string& path, bool literals,
                                     std::size_t chunk = CHUNK);

// The first file of the folder tree that holds 32 bytes of the ROM, in walk
// order: a folder's files before those of its sub-folders, and sub-folders
// found later before those found earlier. Folders and files that cannot be
// read are passed over, a folder that does not exist included; links are
// followed, each folder searched once.
std::optional<RomHit> find_rom_bytes(std::span<const std::uint8_t> rom, const std::string& folder);

// Why the folder must not be published: it holds a save state or its
// thumbnail, or bytes of the ROM, or it cannot be listed. Nothing when it is
// clean.
std::optional<std::string> scan(std::span<const std::uint8_t> rom, const std::string& folder);

}  // namespace ostrel::port
