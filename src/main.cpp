/*
 * The tool's command line: `entry` sends a run either to the port (when the program is named
 * vannic or the command word is `port`) or to the analysis commands, and turns the result into an
 * exit code. `run` refuses misplaced options, loads the ROM named by the second argument and the
 * game profiles, keeps the arguments after the ROM that are no options, and dispatches on the
 * command word. The discover, graph and codegen commands share one chain: `command_config` picks
 * the configuration, `discover::discover` walks the code from the roots, and `Graph::build` splits
 * it into functions and blocks. Results go to standard output; summaries, warnings and errors go
 * to standard error.
 */
#include "main.hpp"

#include <algorithm>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "config.hpp"
#include "discover.hpp"
#include "generate.hpp"
#include "graph.hpp"
#include "port.hpp"
#include "rom.hpp"

namespace ostrel::main {

// Serves as the error text of `usage()`, as the `--help` output and as the tail of the unknown
// option message.
const std::string_view USAGE =
    "usage:\n"
    "  ostrel info <rom>\n"
    "  ostrel disasm <rom> <addr> [count] [--m16] [--x16]\n"
    "  ostrel discover <rom> [addr] [--game <profile.toml> | --config <file>] [--unresolved] "
    "[--widths]\n"
    "  ostrel graph <rom> [addr] [--game <profile.toml> | --config <file>]\n"
    "  ostrel codegen <rom> <addr> [--depth N] [-o <file.c>] [--game <profile.toml> | --config "
    "<file>]\n"
    "  ostrel codegen <rom> --all -o <dir> [--game <profile.toml> | --config <file>]\n"
    "  ostrel scan <rom> <dir>\n"
    "  ostrel port <rom> [options]   the same as vannic: builds the game and starts it (ostrel port --help)\n"
    "\n"
    "<addr> is hex, as BB:AAAA or BBAAAA.\n"
    "discover uses the profile of the ROM, found in games/ (here or next to the program) or given with --game.\n"
    "--config uses a bare config instead.\n"
    "Without an <addr> it starts from the config's entries, or the reset and interrupt vectors if there are none.\n"
    "--unresolved lists indirect jumps/calls that still need a table in the config.\n"
    "--widths lists M/X conflicts, unpaired PLPs and calls whose callee never returns.\n"
    "graph prints totals for functions and basic blocks; with <addr> it details the function containing it.\n"
    "codegen emits C for the function at <addr> and, up to --depth levels (default 1), the functions it calls.\n"
    "With -o it also writes snes_rt.h next to the file. The output derives from the ROM: keep it under out/.\n"
    "scan fails, naming the file, when anything under <dir> holds bytes of the ROM (run it before publishing).\n"
    "codegen --all emits every function into <dir>: rom_BB.c per bank, snes_funcs.h and snes_rt.h.\n"
    "Functions that cannot be translated become stubs that call rt_unsupported, and are listed on stderr with "
    "their cause.";

namespace {

// The value options: each takes the next argument as its value.
constexpr std::string_view VALUE_OPTIONS[] = {"-o", "--game", "--depth", "--config"};
// Options that take no value; together with VALUE_OPTIONS these are the only options
// `misplaced_option` accepts.
constexpr std::string_view FLAGS[] = {"--m16", "--x16", "--unresolved", "--widths", "--all"};

// Takes the array by reference so that N is deduced and one template serves both option lists; the
// match is exact and case-sensitive.
template <std::size_t N>
bool one_of(const std::string_view (&list)[N], std::string_view arg) {
    return std::find(std::begin(list), std::end(list), arg) != std::end(list);
}

// The first argument that is no option of the command line, or an option
// where the command word or the ROM belongs, if any: the text that refuses
// the command line.
std::optional<std::string> misplaced_option(const Args& args) {
    // Starts at 1, not 3, so that the command word and ROM slots are checked too: "ostrel --all
    // rom" is refused with the usage at i=1, while "ostrel info rom --bogus" yields "unknown
    // option --bogus".
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool known = one_of(VALUE_OPTIONS, a) || one_of(FLAGS, a);
        if (a.starts_with("--") && !known) return fmt::format("unknown option {}\n{}", bounded(lossy_utf8(a)), USAGE);
        if (known && i < 3) return std::string(USAGE);
        // Skipping the value means a value that looks like an option, as in "-o --out", is never
        // taken for an unknown option.
        if (one_of(VALUE_OPTIONS, a)) ++i;  // its value goes with it
    }
    return std::nullopt;
}

// Returned as an error, so `entry` prints the usage on standard error and exits with 1.
Result<void> usage() { return err(std::string(USAGE)); }

// The crc32 both appears in the output and picks the profile name; the reset line shows only the
// emulation-mode vector, and every vector is shown in bank 00.
Result<void> info(const Rom& rom, const Profiles& profiles, Console& con) {
    Header h = rom.header();
    Vectors v = rom.vectors();
    std::string text;
    text += fmt::format("size:        {} bytes{}\n", rom.len(),
                        rom.copier_header() ? " (copier header stripped)" : "");
    text += fmt::format("crc32:       {:08X}\n", rom.crc32());
    auto name = identified_name(profiles, rom.crc32());
    text += fmt::format("identified:  {}\n", name ? *name : "unknown dump");
    text += fmt::format("title:       {}\n", h.title);
    text += fmt::format("map mode:    {:02X}  type: {:02X}  country: {:02X}  version: {}\n",
                        h.map_mode, h.cart_type, h.country, h.version);
    text += fmt::format("reset:       00:{:04X}\n", v.emu_reset);
    text += fmt::format("nmi:         00:{:04X} (native)  00:{:04X} (emu)\n", v.native_nmi, v.emu_nmi);
    text += fmt::format("irq:         00:{:04X} (native)  00:{:04X} (emu)\n", v.native_irq, v.emu_irq);
    con.out(text);
    return {};
}

// The first positional argument is the start address, the optional second the instruction count
// (32 when absent); the widths come from --m16 and --x16.
Result<void> disasm_command(const Args& args, const std::vector<std::string>& positional, const Rom& rom,
                            Console& con) {
    if (positional.empty()) return usage();
    auto addr = config::parse_addr(positional[0]);
    if (!addr) return err(std::move(addr).error());
    std::size_t count = 32;
    if (positional.size() > 1) {
        auto n = parse_count(positional[1]);
        if (!n) return err(std::move(n).error());
        count = *n;
    }
    for (const Instr& ins : disasm::linear(rom, *addr, width_flags(args), count)) print_instr(con, rom, ins);
    return {};
}

// With an address, that address is the only root, decoded with the command-line widths; without
// one, the roots come from `generate::default_roots`. When both --widths and --unresolved are
// given, --widths wins and the unresolved list is not printed.
Result<void> discover_command(const Args& args, const std::vector<std::string>& positional, const Rom& rom,
                              const CommandProfiles& profiles, Console& con) {
    auto cfg = command_config(rom, profiles, con);
    if (!cfg) return err(std::move(cfg).error());
    std::vector<discover::Root> roots;
    if (!positional.empty()) {
        auto addr = config::parse_addr(positional[0]);
        if (!addr) return err(std::move(addr).error());
        roots.emplace_back(*addr, width_flags(args));
    } else {
        roots = generate::default_roots(rom, *cfg);
    }
    auto found = discover::discover(rom, *cfg, roots);
    if (!found) return err(std::move(found).error());
    const Discovery& d = *found;
    if (has_flag(args, "--widths")) {
        print_widths(con, d);
    } else if (has_flag(args, "--unresolved")) {
        for (std::uint32_t a : d.unresolved) con.out(fmt::format("unresolved indirect at {}\n", disasm::fmt_addr(a)));
    } else {
        for (const auto& [addr, ins] : d.instrs) print_instr(con, rom, ins);
    }
    // The summary goes to standard error, so standard output holds only the listing.
    con.err(fmt::format("{} instructions reachable, {} unresolved indirect sites ({} roots, {} tables configured)\n",
                        d.instrs.size(), d.unresolved.size(), roots.size(), cfg->tables.size()));
    return {};
}

// The function map always comes from the default roots, so the same ROM and config give the same
// functions whether or not an address is given.
Result<void> graph_command(const std::vector<std::string>& positional, const Rom& rom,
                           const CommandProfiles& profiles, Console& con) {
    auto cfg = command_config(rom, profiles, con);
    if (!cfg) return err(std::move(cfg).error());
    // An address on the command line picks a function to show; it is no root.
    const std::vector<discover::Root> roots = generate::default_roots(rom, *cfg);
    auto found = discover::discover(rom, *cfg, roots);
    if (!found) return err(std::move(found).error());
    const Discovery& d = *found;
    const Graph g = Graph::build(d, root_addrs(roots));
    if (positional.empty()) {
        print_totals(con, d.instrs.size(), d.flag_conflicts.size(), g);
        return {};
    }
    auto addr = config::parse_addr(positional[0]);
    if (!addr) return err(std::move(addr).error());
    return print_function(con, g, *addr);
}

// A set flag means 8-bit: Flags{true, false} gives "M=8 X=16".
std::string widths_text(Flags f) { return fmt::format("M={} X={}", f.m ? 8 : 16, f.x ? 8 : 16); }

// "+"? then decimal digits within 64 bits; else "{what}: {text}".
Result<std::size_t> parse_unsigned(std::string_view text, std::string_view what) {
    auto bad = [&] { return err(fmt::format("{}: {}", what, lossy_utf8(text))); };
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return bad();
    std::size_t value = 0;
    constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
    for (char c : digits) {
        if (c < '0' || c > '9') return bad();
        std::size_t d = static_cast<std::size_t>(c - '0');
        // Accepts the digit only when value*10+d stays within size_t: with a 64-bit size_t, at
        // value 1844674407370955161 the digit 5 passes, since (max-5)/10 equals that value, but
        // the digit 6 fails, since (max-6)/10 is one less.
        if (value > (max - d) / 10) return bad();
        value = value * 10 + d;
    }
    return value;
}

// The one-function form: the C of the function at the address and its
// callees, on standard output or into the -o file with snes_rt.h beside it.
Result<void> codegen_function(const Args& args, const std::vector<std::string>& positional, const Rom& rom,
                              const config::Config& cfg, Console& con) {
    // The graph is built from the default roots exactly as in the graph command; the address only
    // picks where the emitter starts.
    const std::vector<discover::Root> roots = generate::default_roots(rom, cfg);
    auto found = discover::discover(rom, cfg, roots);
    if (!found) return err(std::move(found).error());
    const Graph g = Graph::build(*found, root_addrs(roots));
    if (positional.empty()) return usage();
    auto addr = config::parse_addr(positional[0]);
    if (!addr) return err(std::move(addr).error());
    std::size_t depth = 1;
    if (auto text = option_value(args, "--depth")) {
        auto d = parse_depth(*text);
        if (!d) return err(std::move(d).error());
        depth = *d;
    }
    // The config's hooks are attached before generating, and a hook list the emitter refuses ends
    // the command with its error.
    auto emitter = Emitter(*found, g).with_hooks(cfg.hooks);
    if (!emitter) return err(std::move(emitter).error());
    auto text = emitter->generate(*addr, depth);
    if (!text) return err(std::move(text).error());

    const auto out = option_value(args, "-o");
    // Without -o the C goes to standard output and no snes_rt.h is written.
    if (!out) {
        con.out(*text);
        return {};
    }
    const auto parent = path::parent(*out);
    // For "-o out.c" the parent is absent or empty, so the folder becomes "." and snes_rt.h goes
    // into the working directory beside the file.
    const std::string folder = parent && !parent->empty() ? std::string(*parent) : ".";
    // The folder is created first, since neither write below creates missing directories.
    if (auto made = platform::create_dirs(folder); !made) return err(path_error(folder, made.error()));
    if (auto written = platform::write_file(*out, *text); !written) return err(path_error(*out, written.error()));
    const std::string header = header_path(folder);
    // snes_rt.h is written again on each run, replacing any earlier copy.
    if (auto written = platform::write_file(header, generate::RUNTIME_HEADER); !written)
        return err(path_error(header, written.error()));
    con.err(fmt::format("wrote {} and {}\n", path::display(*out), path::display(header)));
    return {};
}

// --all requires -o naming a directory; a missing -o, or -o as the last argument, gives the "needs
// -o" error.
Result<void> codegen_command(const Args& args, const std::vector<std::string>& positional, const Rom& rom,
                             const CommandProfiles& profiles, Console& con) {
    auto cfg = command_config(rom, profiles, con);
    if (!cfg) return err(std::move(cfg).error());
    if (!has_flag(args, "--all")) return codegen_function(args, positional, rom, *cfg, con);
    const auto dir = option_value(args, "-o");
    if (!dir) return err("codegen --all needs -o <dir>");
    const GameProfile* matched = profiles.matched();
    // The matched profile's own sources go into the output; without a match an empty list is
    // passed.
    auto g = generate::generate_with_config(rom, *cfg, matched ? matched->sources : std::vector<Source>{});
    if (!g) return err(std::move(g).error());
    return write_all(*g, *dir, con);
}

}  // namespace

// Compares the lower-cased stem of the last path component with "vannic", so a program started as
// C:\games\VANNIC.exe runs in port mode.
bool is_port_mode(std::optional<std::string_view> argv0) {
    if (!argv0) return false;
    auto name = path::last_component(*argv0);
    if (!name) return false;
    return ascii_lower(lossy_utf8(path::stem_of(*name))) == "vannic";
}

// Looks at every argument, including the command word, the ROM path and option values.
bool has_flag(const Args& args, std::string_view flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
}

// Only the first occurrence counts; an option given as the last argument has no value and counts
// as absent.
std::optional<std::string> option_value(const Args& args, std::string_view option) {
    auto it = std::find(args.begin(), args.end(), option);
    if (it == args.end() || it + 1 == args.end()) return std::nullopt;
    return *(it + 1);
}

// Both widths default to 8-bit; --m16 and --x16 each clear their flag alone.
Flags width_flags(const Args& args) { return Flags{!has_flag(args, "--m16"), !has_flag(args, "--x16")}; }

Result<std::size_t> parse_count(std::string_view text) { return parse_unsigned(text, "bad count"); }

Result<std::size_t> parse_depth(std::string_view text) { return parse_unsigned(text, "bad depth"); }

std::string header_path(std::string_view dir) { return path::join(dir, "snes_rt.h"); }

std::vector<std::string> stale_files(const Generated& g, const std::string& dir) {
    // The build script compiles rom_*.c and game/*.c, and the Windows command
    // interpreter matches names without regard to case.
    std::set<std::string> written;
    for (const Source& s : g.sources) written.insert(ascii_lower(s.name));
    // The C files of `folder` (under `dir`) whose names begin with `start`.
    auto left_over = [&](const std::string& folder, std::string_view start) {
        std::vector<std::string> out;
        auto names = platform::list_dir(path::join(dir, folder));
        // A folder that cannot be listed, such as a missing game/, contributes no names.
        if (!names) return out;
        for (const std::string& name : *names) {
            const std::string low = ascii_lower(name);
            const std::string source = folder.empty() ? low : folder + "/" + low;
            if (!low.starts_with(start) || !low.ends_with(".c") || written.count(source)) continue;
            const std::string file = folder.empty() ? name : path::join(folder, name);
            auto meta = platform::metadata(path::join(dir, file));
            // Only regular files are reported; a directory named like rom_x.c is left out.
            if (meta && meta->kind == platform::FileKind::File) out.push_back(file);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    // The top-level rom_ files come first, then those of game/, each group sorted.
    std::vector<std::string> out = left_over("", "rom_");
    for (std::string& file : left_over("game", "")) out.push_back(std::move(file));
    return out;
}

// Writes the sources first; on a write error nothing is reported beyond that error, and on success
// the whole summary goes to standard error as one text.
Result<void> write_all(const Generated& g, const std::string& dir, Console& con) {
    auto lines = generate::write_sources(g, dir);
    if (!lines) return err(std::move(lines).error());
    const FullOutput& o = g.output;
    std::string text = fmt::format("functions: {} ({} generated, {} stubs)\n", o.functions,
                                   o.functions - o.unsupported.size(), o.unsupported.size());
    // The causes are listed in this fixed order, and a cause with no stubs prints no line.
    for (Cause cause : {Cause::Widths, Cause::NoTranslation, Cause::NotCode, Cause::Indirect, Cause::Other}) {
        const auto n = std::count_if(o.unsupported.begin(), o.unsupported.end(),
                                     [&](const Unsupported& u) { return u.cause == cause; });
        if (n > 0) text += fmt::format("  {} stubs: {}\n", n, codegen::describe(cause));
    }
    for (const Unsupported& u : o.unsupported) {
        // Only the message's first line is shown: "bad width\r\nmore" becomes "bad width", the
        // '\r' of the CRLF cut. A message with no line break is kept whole, since then first is as
        // long as the message and nothing is trimmed.
        std::string_view first = std::string_view(u.message).substr(0, u.message.find('\n'));
        if (first.size() < u.message.size() && first.ends_with('\r')) first.remove_suffix(1);
        text += fmt::format("  stub {}: {}\n", disasm::fmt_addr(u.entry), first);
    }
    // Declared for a call, defined nowhere: the build fails at link.
    for (std::uint32_t a : o.undefined)
        text += fmt::format("warning: {} is called but is not decoded code, so nothing defines {}\n",
                            disasm::fmt_addr(a), codegen::func_name(a));
    for (const std::string& name : stale_files(g, dir))
        text += fmt::format("warning: {} is not part of this output and will be compiled by build_play.bat\n",
                            path::display(path::join(dir, name)));
    // The file count adds the runtime files to the generated sources; the line count is the one
    // `write_sources` returns.
    text += fmt::format("wrote {} lines of C in {} files to {}\n", *lines,
                        generate::runtime_files().size() + g.sources.size(), path::display(dir));
    con.err(text);
    return {};
}

void print_instr(Console& con, const Rom& rom, const Instr& ins) {
    std::string bytes;
    for (std::uint32_t i = 0; i < ins.len; ++i) {
        if (i > 0) bytes += ' ';
        auto b = rom.read8((ins.addr + i) & 0xFFFFFF);
        bytes += b ? fmt::format("{:02X}", *b) : "??";
    }
    // The byte column is padded to 12 characters, enough for four bytes ("AA BB CC DD" is 11), so
    // the text column lines up.
    con.out(fmt::format("{}  {:<12}{}\n", disasm::fmt_addr(ins.addr), bytes, ins.text()));
}

// Starts after the command word and ROM path: "codegen rom 80:8000 --depth 2 -o a.c" gives only
// "80:8000", because each value option takes its value with it and every other argument starting
// with "--" is dropped.
std::vector<std::string> positional_args(const Args& args) {
    std::vector<std::string> out;
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (one_of(VALUE_OPTIONS, a)) {
            ++i;  // its value goes with it
            continue;
        }
        if (a.size() >= 2 && a.compare(0, 2, "--") == 0) continue;
        out.push_back(a);
    }
    return out;
}

// A --game file is loaded along with the standard profiles, and every warning of the loading goes
// to standard error before any command runs.
Result<CommandProfiles> load_command_profiles(const Args& args, std::uint32_t rom_crc, Console& con) {
    CommandProfiles out;
    out.config_path = option_value(args, "--config");
    std::vector<std::string> listed;
    if (auto game = option_value(args, "--game")) listed.push_back(std::move(*game));
    auto profiles = games::load_profiles(listed);
    if (!profiles) return err(std::move(profiles).error());
    out.profiles = std::move(profiles).value();
    for (const std::string& w : out.profiles.warnings) con.err(w + "\n");
    // The listed profile comes first. One for another ROM would otherwise
    // leave the command without its configuration and without a word.
    if (!listed.empty() && out.profiles.profiles.front().crc32 != rom_crc) {
        const GameProfile& other = out.profiles.profiles.front();
        con.err(fmt::format("warning: {} is the profile of another ROM ({:08X}); it is not used\n", other.origin,
                            other.crc32));
    }
    // The first profile with the ROM's CRC32 becomes the match, and only when no --config is
    // given, so a bare config is never mixed with a profile.
    if (!out.config_path)
        for (std::size_t i = 0; i < out.profiles.profiles.size(); ++i)
            if (out.profiles.profiles[i].crc32 == rom_crc) {
                out.matched_index = i;
                break;
            }
    return out;
}

// Warnings from `outside_rom` go to standard error and do not stop the command.
Result<config::Config> command_config(const Rom& rom, const CommandProfiles& profiles, Console& con) {
    auto cfg = load_config(profiles.config_path, profiles.matched());
    if (!cfg) return err(std::move(cfg).error());
    for (const std::string& w : discover::outside_rom(rom, *cfg)) con.err(w + "\n");
    return cfg;
}

// --config wins over a matched profile, and a profile over the empty default Config; a profile
// whose config does not parse fails with its origin in front of the error.
Result<config::Config> load_config(const std::optional<std::string>& config_path, const GameProfile* matched) {
    if (config_path) return config::Config::load(*config_path);
    if (matched) {
        auto config = config::Config::parse(matched->config);
        if (!config) return err(fmt::format("{}: {}", matched->origin, config.error()));
        return config;
    }
    return config::Config{};
}

// The first profile with the same CRC32 names the ROM; none gives "unknown dump" in `info`.
std::optional<std::string> identified_name(const Profiles& profiles, std::uint32_t rom_crc) {
    for (const GameProfile& p : profiles.profiles)
        if (p.crc32 == rom_crc) return p.name;
    return std::nullopt;
}

std::vector<std::uint32_t> root_addrs(const std::vector<discover::Root>& roots) {
    std::vector<std::uint32_t> out;
    out.reserve(roots.size());
    for (const auto& [addr, flags] : roots) out.push_back(addr);
    return out;
}

// Lists each conflicting address with every width combination it was reached with, as "M=8 X=8 /
// M=16 X=8".
void print_widths(Console& con, const Discovery& d) {
    std::string text;
    for (const auto& [addr, set] : d.flag_conflicts) {
        std::string widths;
        for (Flags f : set) {
            if (!widths.empty()) widths += " / ";
            widths += widths_text(f);
        }
        text += fmt::format("conflict at {}: {}\n", disasm::fmt_addr(addr), widths);
    }
    for (std::uint32_t a : d.untracked_plp) text += fmt::format("unpaired PLP at {}\n", disasm::fmt_addr(a));
    for (std::uint32_t a : d.calls_without_return)
        text += fmt::format("call without return at {}\n", disasm::fmt_addr(a));
    text += fmt::format("{} conflicts, {} unpaired PLP, {} calls without return (max stack depth {})\n",
                        d.flag_conflicts.size(), d.untracked_plp.size(), d.calls_without_return.size(),
                        d.max_stack);
    con.out(text);
}

// Tail calls are summed over all functions, while the missing-target and shared-block counts come
// from the graph's diagnostics.
void print_totals(Console& con, std::size_t instrs, std::size_t conflicts, const Graph& g) {
    std::size_t tail_calls = 0;
    for (const auto& [entry, f] : g.functions) tail_calls += f.tail_calls.size();
    std::size_t missing = 0, shared = 0;
    // The conditional selects which counter is incremented; every diagnostic that is not a
    // MissingTarget counts as shared.
    for (const Diagnostic& diag : g.diagnostics) ++(std::holds_alternative<MissingTarget>(diag) ? missing : shared);
    std::string text;
    text += fmt::format("functions:   {}\n", g.functions.size());
    text += fmt::format("blocks:      {}\n", g.blocks.size());
    text += fmt::format("instrs:      {}\n", instrs);
    text += fmt::format("tail calls:  {}\n", tail_calls);
    text += fmt::format("M/X conflicts: {} addresses reached with different register widths\n", conflicts);
    text += fmt::format("diagnostics: {} missing targets, {} shared blocks\n", missing, shared);
    con.out(text);
    for (const Diagnostic& diag : g.diagnostics) {
        if (const auto* m = std::get_if<MissingTarget>(&diag))
            con.out(fmt::format("  missing target {} from block {}\n", disasm::fmt_addr(m->to),
                                disasm::fmt_addr(m->from)));
        else if (const auto* s = std::get_if<SharedBlock>(&diag))
            con.out(fmt::format("  block {} owned by {} is also reachable from {}\n", disasm::fmt_addr(s->block),
                                disasm::fmt_addr(s->owner), disasm::fmt_addr(s->other)));
    }
}

// Any address inside a function selects it, and the header line shows the function's entry rather
// than the given address.
Result<void> print_function(Console& con, const Graph& g, std::uint32_t addr) {
    const Function* f = g.function_at(addr);
    if (!f) return err(fmt::format("{} is not in any function", disasm::fmt_addr(addr)));
    std::string text = fmt::format("function {}: {} blocks, {} returns\n", disasm::fmt_addr(f->entry),
                                   f->blocks.size(), f->returns);
    if (!f->calls.empty()) text += fmt::format("  calls:      {}\n", addr_list(f->calls));
    if (!f->tail_calls.empty()) text += fmt::format("  tail calls: {}\n", addr_list(f->tail_calls));
    for (std::uint32_t start : f->blocks) {
        const Block& b = g.blocks.at(start);
        std::string after;
        if (b.ret) {
            after = "return";
        } else {
            // Successors are listed in the block's own order, each followed by its kind's name.
            for (const auto& [to, kind] : b.succs) {
                if (!after.empty()) after += ", ";
                after += fmt::format("{} ({})", disasm::fmt_addr(to), graph::succ_kind_name(kind));
            }
        }
        text += fmt::format("  block {}..{}  -> {}\n", disasm::fmt_addr(b.start), disasm::fmt_addr(b.end()), after);
    }
    con.out(text);
    return {};
}

std::string addr_list(const std::set<std::uint32_t>& addrs) {
    std::string out;
    for (std::uint32_t a : addrs) {
        if (!out.empty()) out += ", ";
        out += disasm::fmt_addr(a);
    }
    return out;
}

Result<void> run(const Args& args, Console& con) {
    // Checked before the argument count, so a misplaced option gets its own message even on a
    // short command line.
    if (auto refused = misplaced_option(args)) return err(std::move(*refused));
    if (args.size() < 3) return usage();
    const std::string& command = args[1];
    const std::string& rom_path = args[2];

    // The ROM is loaded before the command word is looked at, so an unknown command with an
    // unreadable ROM reports the ROM's error.
    auto rom = Rom::load(rom_path);
    if (!rom) return err(std::move(rom).error());

    // Profiles are loaded for every command, info and scan included, so profile warnings appear
    // with each command.
    auto profiles = load_command_profiles(args, rom->crc32(), con);
    if (!profiles) return err(std::move(profiles).error());

    std::vector<std::string> positional = positional_args(args);

    if (command == "info") return info(*rom, profiles->profiles, con);
    if (command == "disasm") return disasm_command(args, positional, *rom, con);
    if (command == "discover") return discover_command(args, positional, *rom, *profiles, con);
    if (command == "graph") return graph_command(positional, *rom, *profiles, con);
    if (command == "codegen") return codegen_command(args, positional, *rom, *profiles, con);
    if (command == "scan") {
        if (positional.empty()) return usage();
        // The first positional argument is the directory to scan; a message from `port::scan` is
        // the failure text.
        if (auto message = port::scan(rom->bytes(), positional[0])) return err(std::move(*message));
        return success();
    }
    return usage();
}

// In port mode everything after the program name goes to the port; with the port command,
// everything after "port", so "ostrel port game.sfc -x" passes ["game.sfc", "-x"].
std::optional<Args> port_args(const Args& args) {
    if (is_port_mode(args.empty() ? std::nullopt : std::optional<std::string_view>(args[0])))
        return Args(args.begin() + 1, args.end());
    if (args.size() >= 2 && args[1] == "port") return Args(args.begin() + 2, args.end());
    return std::nullopt;
}

// A negative result (a crashed game's NTSTATUS) is a failure, never success.
int exit_code(int port_result) { return port_result < 0 ? 255 : std::min(port_result, 255); }

// Skips the program name, so only an actual argument "--help" or "-h", in any position, asks for
// help.
bool wants_help(const Args& args) {
    return std::any_of(args.begin() + (args.empty() ? 0 : 1), args.end(),
                       [](const std::string& a) { return a == "--help" || a == "-h"; });
}

int entry(const Args& args, Console& con) {
    // Port mode is checked before help, so "ostrel port --help" reaches the port's own help
    // instead of this usage.
    if (auto rest = port_args(args)) return exit_code(port::main(*rest, con));
    if (wants_help(args)) {
        con.out(std::string(USAGE) + "\n");
        return 0;
    }
    auto result = run(args, con);
    if (result) return 0;
    con.err(result.error() + "\n");
    return 1;
}

}  // namespace ostrel::main
