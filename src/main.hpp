// The program's entry: the role switch, and the recompiler's command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "common/result.hpp"
#include "config.hpp"
#include "disasm.hpp"
#include "discover.hpp"
#include "games.hpp"
#include "generate.hpp"
#include "graph.hpp"
#include "opcodes.hpp"
#include "platform/platform.hpp"
#include "rom.hpp"

namespace ostrel::main {

using Args = std::vector<std::string>;

// The usage text of the recompiler role (no line feed after the last line).
extern const std::string_view USAGE;

// The whole program: role switch, then the port role or one recompiler
// command. Returns the exit code (0 to 255).
int entry(const Args& args, Console& con);

// The arguments for the port role, or nothing for the recompiler role: all
// after the program path for a port-named executable, else all after a
// second argument "port".
std::optional<Args> port_args(const Args& args);

// The port role's result as a process exit code: clamped to 0..255.
int exit_code(int port_result);

// True when the executable's file stem, ASCII letters lowered, is "vannic".
// `argv0` is the program path as the system gave it.
bool is_port_mode(std::optional<std::string_view> argv0);

// True when an argument after the program path is "--help" or "-h": the
// recompiler role then prints its usage on standard output and succeeds.
bool wants_help(const Args& args);

// The recompiler role: one command. Its error is the text that goes to
// standard error: "unknown option {}" and the usage for an argument that
// begins with "--" and is none of the options.
Result<void> run(const Args& args, Console& con);

bool has_flag(const Args& args, std::string_view flag);

// The argument after the first occurrence of `option`; nothing when the
// option does not occur or is the last argument.
std::optional<std::string> option_value(const Args& args, std::string_view option);

Flags width_flags(const Args& args);

// "+"? then decimal digits, within 64 bits; else "bad count: {}".
Result<std::size_t> parse_count(std::string_view text);

// The same for "--depth": "bad depth: {}".
Result<std::size_t> parse_depth(std::string_view text);

// `dir` joined with "snes_rt.h".
std::string header_path(std::string_view dir);

// The rom_*.c files in `dir` and the .c files in its game folder that `g`
// does not write: left from an earlier output (a bank that is gone, a C file
// the profile no longer has), and compiled by build_play.bat all the same.
// Relative to `dir`; the bank files sorted, then the game files sorted.
std::vector<std::string> stale_files(const Generated& g, const std::string& dir);

// Writes the source tree of `g` into `dir` and prints the summary on standard
// error: functions, stubs by cause and each stub, calls of code that was not
// decoded, C files of an earlier output, and the lines and files written.
Result<void> write_all(const Generated& g, const std::string& dir, Console& con);

// One listing line on standard output: address, the instruction's bytes
// (left-aligned in twelve columns) and its text.
void print_instr(Console& con, const Rom& rom, const Instr& ins);

// The arguments from the fourth on, without value options (with their values)
// and flags.
std::vector<std::string> positional_args(const Args& args);

// The profiles of a command: "--game" loaded beside the `games` folders, with
// their warnings, and the profile of the ROM unless "--config" replaces it.
struct CommandProfiles {
    Profiles profiles;
    std::optional<std::string> config_path;  // "--config"
    std::optional<std::size_t> matched_index;  // into profiles.profiles

    const GameProfile* matched() const {
        return matched_index ? &profiles.profiles[*matched_index] : nullptr;
    }
};

// Loads the profiles of a command and writes their warnings to standard error.
Result<CommandProfiles> load_command_profiles(const Args& args, std::uint32_t rom_crc, Console& con);

// The configuration of an analysing command: the "--config" file, else the
// matched profile's, else the empty one.
Result<config::Config> load_config(const std::optional<std::string>& config_path, const GameProfile* matched);

// load_config, with a warning on standard error for each entry, table and
// inline helper outside the ROM.
Result<config::Config> command_config(const Rom& rom, const CommandProfiles& profiles, Console& con);

// The name of the first profile for this ROM, whatever "--config" says.
std::optional<std::string> identified_name(const Profiles& profiles, std::uint32_t rom_crc);

// The roots' addresses in their order: what the graph is built from.
std::vector<std::uint32_t> root_addrs(const std::vector<discover::Root>& roots);

// The widths report of `discover --widths`: conflicts, unpaired PLPs, calls
// without return, and their totals with the deepest stack.
void print_widths(Console& con, const Discovery& d);

// The totals of `graph` and every diagnostic, in the graph's order.
void print_totals(Console& con, std::size_t instrs, std::size_t conflicts, const Graph& g);

// The function that holds `addr`, with its blocks; else the error
// "{} is not in any function".
Result<void> print_function(Console& con, const Graph& g, std::uint32_t addr);

// "BB:AAAA" each, joined by ", ".
std::string addr_list(const std::set<std::uint32_t>& addrs);

// "{path}: {error}", the form in which file errors are shown.
using platform::path_error;

}  // namespace ostrel::main
