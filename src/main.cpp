#include "main.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "config.hpp"
#include "port.hpp"
#include "rom.hpp"

namespace ostrel::main {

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
    "\n"
    "<addr> is hex, as BB:AAAA or BBAAAA.\n"
    "discover uses the profile of the ROM, found in games/ (here or next to the program) or given "
    "with --game; --config\n"
    "uses a bare config instead. Without an <addr> it\n"
    "starts from the config's entries, or the reset vector if there are none.\n"
    "--unresolved lists indirect jumps/calls that still need a table in the config.\n"
    "--widths lists M/X conflicts, unpaired PLPs and calls whose callee never returns.\n"
    "graph prints totals for functions and basic blocks; with <addr> it details the function "
    "containing it.\n"
    "codegen emits C for the function at <addr> and, up to --depth levels (default 1), the "
    "functions it calls.\n"
    "With -o it also writes snes_rt.h next to the file. The output derives from the ROM: keep it "
    "under out/.\n"
    "scan fails, naming the file, when anything under <dir> holds bytes of the ROM (run it before "
    "publishing).\n"
    "codegen --all emits every function into <dir>: rom_BB.c per bank, snes_funcs.h and "
    "snes_rt.h. Functions that\n"
    "cannot be translated become stubs that call rt_unsupported, and are listed on stderr with "
    "their cause.";

namespace {

// The value options: each takes the next argument as its value.
constexpr std::string_view VALUE_OPTIONS[] = {"-o", "--game", "--depth", "--config"};

Result<void> usage() { return err(std::string(USAGE)); }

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

// Commands whose analyses are not part of this build yet.
Result<void> not_built(std::string_view command) {
    return err(fmt::format("{}: not available in this build yet", command));
}

}  // namespace

bool is_port_mode(std::optional<std::string_view> argv0) {
    if (!argv0) return false;
    auto name = path::last_component(*argv0);
    if (!name) return false;
    std::string stem = lossy_utf8(path::stem_of(*name));
    for (char& c : stem)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return stem == "vannic";
}

bool has_flag(const Args& args, std::string_view flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
}

std::optional<std::string> option_value(const Args& args, std::string_view option) {
    auto it = std::find(args.begin(), args.end(), option);
    if (it == args.end() || it + 1 == args.end()) return std::nullopt;
    return *(it + 1);
}

Flags width_flags(const Args& args) { return Flags{!has_flag(args, "--m16"), !has_flag(args, "--x16")}; }

Result<std::size_t> parse_count(std::string_view text) {
    auto bad = [&] { return err(fmt::format("bad count: {}", lossy_utf8(text))); };
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return bad();
    std::size_t value = 0;
    constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
    for (char c : digits) {
        if (c < '0' || c > '9') return bad();
        std::size_t d = static_cast<std::size_t>(c - '0');
        if (value > (max - d) / 10) return bad();
        value = value * 10 + d;
    }
    return value;
}

void print_instr(Console& con, const Rom& rom, const Instr& ins) {
    std::string bytes;
    for (std::uint32_t i = 0; i < ins.len; ++i) {
        if (i > 0) bytes += ' ';
        auto b = rom.read8((ins.addr + i) & 0xFFFFFF);
        bytes += b ? fmt::format("{:02X}", *b) : "??";
    }
    con.out(fmt::format("{}  {:<12}{}\n", disasm::fmt_addr(ins.addr), bytes, ins.text()));
}

std::vector<std::string> positional_args(const Args& args) {
    std::vector<std::string> out;
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (std::find(std::begin(VALUE_OPTIONS), std::end(VALUE_OPTIONS), a) != std::end(VALUE_OPTIONS)) {
            ++i;  // its value goes with it
            continue;
        }
        if (a.size() >= 2 && a.compare(0, 2, "--") == 0) continue;
        out.push_back(a);
    }
    return out;
}

Result<CommandProfiles> load_command_profiles(const Args& args, std::uint32_t rom_crc, Console& con) {
    CommandProfiles out;
    out.config_path = option_value(args, "--config");
    std::vector<std::string> listed;
    if (auto game = option_value(args, "--game")) listed.push_back(std::move(*game));
    auto profiles = games::load_profiles(listed);
    if (!profiles) return err(std::move(profiles).error());
    out.profiles = std::move(profiles).value();
    for (const std::string& w : out.profiles.warnings) con.err(w + "\n");
    if (!out.config_path)
        for (std::size_t i = 0; i < out.profiles.profiles.size(); ++i)
            if (out.profiles.profiles[i].crc32 == rom_crc) {
                out.matched_index = i;
                break;
            }
    return out;
}

Result<config::Config> load_config(const std::optional<std::string>& config_path, const GameProfile* matched) {
    if (config_path) return config::Config::load(*config_path);
    if (matched) {
        auto config = config::Config::parse(matched->config);
        if (!config) return err(fmt::format("{}: {}", matched->origin, config.error()));
        return config;
    }
    return config::Config{};
}

std::optional<std::string> identified_name(const Profiles& profiles, std::uint32_t rom_crc) {
    for (const GameProfile& p : profiles.profiles)
        if (p.crc32 == rom_crc) return p.name;
    return std::nullopt;
}

std::string path_error(std::string_view p, const platform::IoError& error) {
    return fmt::format("{}: {}", path::display(p), error.text());
}

Result<void> run(const Args& args, Console& con) {
    if (args.size() < 3) return usage();
    const std::string& command = args[1];
    const std::string& rom_path = args[2];

    auto bytes = platform::read_file(rom_path);
    if (!bytes) return err(fmt::format("cannot read {}", path_error(rom_path, bytes.error())));
    auto rom = Rom::from_bytes(std::move(bytes).value());
    if (!rom) return err(std::move(rom).error());

    auto profiles = load_command_profiles(args, rom->crc32(), con);
    if (!profiles) return err(std::move(profiles).error());

    std::vector<std::string> positional = positional_args(args);

    if (command == "info") return info(*rom, profiles->profiles, con);
    if (command == "disasm") return disasm_command(args, positional, *rom, con);
    if (command == "discover" || command == "graph" || command == "codegen")
        return not_built(command);
    if (command == "scan") {
        if (positional.empty()) return usage();
        if (auto message = port::scan(rom->bytes(), positional[0])) return err(std::move(*message));
        return success();
    }
    return usage();
}

std::optional<Args> port_args(const Args& args) {
    if (is_port_mode(args.empty() ? std::nullopt : std::optional<std::string_view>(args[0])))
        return Args(args.begin() + 1, args.end());
    if (args.size() >= 2 && args[1] == "port") return Args(args.begin() + 2, args.end());
    return std::nullopt;
}

int exit_code(int port_result) { return std::clamp(port_result, 0, 255); }

int entry(const Args& args, Console& con) {
    if (auto rest = port_args(args)) return exit_code(port::main(*rest, con));
    auto result = run(args, con);
    if (result) return 0;
    con.err(result.error() + "\n");
    return 1;
}

}  // namespace ostrel::main
