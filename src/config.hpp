// Game configuration: the validated record of a game profile (or of a bare
// configuration file), its reader, and the address texts of the command line
// and profiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "opcodes.hpp"

namespace ostrel::config {

// The longest option key; the runtime keeps a key in 32 bytes with its
// terminator.
inline constexpr std::size_t MAX_OPTION_KEY = 31;
// The most options of one profile; the runtime keeps a fixed table of them.
inline constexpr std::size_t MAX_OPTIONS = 16;
// The largest profile or configuration file read, and the largest C file of
// a profile: far above any real one, so that no file can exhaust memory.
inline constexpr std::uint64_t MAX_FILE_SIZE = 16u << 20;
// The most pointers of one table: discovery reads every one, so a typo in
// `count` must not make it loop for hours.
inline constexpr std::size_t MAX_TABLE_COUNT = 65536;

// A code root.
struct Entry {
    std::uint32_t addr = 0;
    std::string name;  // empty when the profile gives none
    Flags flags = Flags::RESET;
    bool operator==(const Entry&) const = default;
};

// How a table's pointers are found: at `at` (Indirect), right after the call
// at the site (Inline), or split over parallel byte arrays (Split).
enum class TableKind { Indirect, Inline, Split };

struct Split {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    std::optional<std::uint32_t> bank;  // none: the targets lie in the site's bank
    bool operator==(const Split&) const = default;
};

// A jump table; its site (the instruction that uses it) is its key in
// Config::tables.
struct Table {
    TableKind kind = TableKind::Indirect;
    std::optional<std::uint32_t> at;  // Indirect only
    std::optional<Split> split;       // Split only
    std::size_t count = 0;            // at most MAX_TABLE_COUNT
    std::uint8_t size = 2;            // bytes per pointer: 2 or 3
    std::int32_t bias = 0;            // added to every pointer
    bool falls_through = true;        // whether the code after the site runs
    std::string name;
    bool operator==(const Table&) const = default;
};

// A dispatch routine whose calls are followed by inline pointer tables; its
// address is its key in Config::inline_helpers.
struct InlineHelper {
    std::uint8_t size = 2;  // bytes per inline pointer: 2 or 3
    std::string name;
    std::optional<std::uint32_t> exit;  // the routine's own indirect jump
    bool operator==(const InlineHelper&) const = default;
};

struct GameId {
    std::string id;  // one or more ASCII letters, digits, "_" or "-"
    std::string name;
    std::uint32_t crc32 = 0;  // of the ROM without copier header
    bool operator==(const GameId&) const = default;
};

enum class HookKind { Before, After, Replace, Guard };
enum class HookReturn { Rts, Rtl };

// A call of one of the game's own C functions from a recompiled function.
struct Hook {
    std::uint32_t addr = 0;
    HookKind kind = HookKind::Before;
    std::string call;  // a C identifier
    // Replace: always; Guard: exactly one of ret and goto_; Before and After:
    // neither.
    std::optional<HookReturn> ret;
    std::optional<std::uint32_t> goto_;
    bool operator==(const Hook&) const = default;
};

// A setting of the game that the player chooses from a list.
struct GameOption {
    std::string key;                 // 1 to MAX_OPTION_KEY letters, digits or "_"
    std::string label;               // printable ASCII, not empty
    std::vector<std::string> names;  // two or more different names
    std::size_t default_ = 0;        // index into names
    bool operator==(const GameOption&) const = default;
};

// The validated configuration of one game. A default-made Config is the empty
// configuration: nothing declared.
struct Config {
    std::vector<Entry> entries;             // in profile order, duplicates kept
    std::map<std::uint32_t, Table> tables;  // by site
    std::map<std::uint32_t, InlineHelper> inline_helpers;
    std::set<std::uint32_t> helper_exits;
    std::set<std::uint32_t> no_return;
    std::set<std::uint32_t> not_code;
    std::map<std::uint32_t, Flags> assume;
    std::optional<GameId> game;
    std::vector<Hook> hooks;          // in profile order
    std::vector<GameOption> options;  // in profile order, at most MAX_OPTIONS
    std::optional<std::uint32_t> resume;
    std::optional<std::uint16_t> audio_sfx_mask;  // an SPC700 RAM address

    bool operator==(const Config&) const = default;

    // A profile's TOML text into a Config, or the one error of the first rule
    // it breaks. Pure.
    static Result<Config> parse(std::string_view text);

    // The file read whole as UTF-8 text (a regular file of at most
    // MAX_FILE_SIZE bytes) and parsed; errors name the path.
    static Result<Config> load(const std::string& path);
};

// A SNES address typed by a user: white space around, leading "$" and every
// ":" dropped, hexadecimal (an optional "+"), at most 0xFFFFFF. Error:
// "bad address: {:?}" with the text as given.
Result<std::uint32_t> parse_addr(std::string_view text);

// A width key: absent or 8 is 8-bit (true), 16 is 16-bit (false); anything
// else is refused, naming `what`.
Result<bool> width(std::optional<std::uint8_t> value, std::string_view what);

}  // namespace ostrel::config
