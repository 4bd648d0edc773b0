// The port's pieces run as a program of their own, for the tests that need
// a process: a prepared standard input, the exact bytes on standard error,
// the Windows build under wine.
//
//   port_helper confirm QUESTION   the console's question; prints "yes" or "no"
//   port_helper offer              the console's compiler offer; prints "yes" or "no"
//   port_helper status TEXT        the console's status line
//   port_helper fingerprint full|fast PROFILE.toml
//   port_helper sha256 FILE        the digest of each record of FILE (a 4-byte
//                                  little-endian length, then the bytes), a line each
//   port_helper download URL SHA256 DESTINATION   prints "ok" or "error: ..."
//   port_helper offer CACHE URL SHA256 SIZE [--agree]
//       the TinyCC offer with that record and the console reporter; prints
//       "compiler PATH" or "none"
//   port_helper request ROM CACHE URL SHA256 SIZE [--game P]... [--agree] [--no-launch]
//       the whole port request, its TinyCC offer with that record; prints
//       "code N"
//   port_helper launch CACHE ROM [--game P]... [--no-launch] [--fast] [--times N]
//               [--cc CMD | --msvc VCVARS | --tcc TCC] [--sdl2 DIR | --sdl2-system] [-- GAME ARGS]
//       build_and_launch with the console reporter, N times in one process
//       (the later runs with caches CACHE1, CACHE2, ...);
//       prints "built_now=B exit=E" or "kind=K" and the message, each run.
//
// Copied under the name of a compiler (its file stem begins with "standin"
// or is gcc, cl or tcc), it stands in for one instead: it appends its name
// and arguments (tab-separated, a line per run) to STANDIN_LOG, waits
// STANDIN_SLEEP_MS, fails with 100 numbered lines on standard error for a
// source named in STANDIN_FAIL (comma-separated file names, or "*"), and
// otherwise runs STANDIN_REAL with the same arguments or, without it, writes
// the files a real run leaves (-o, /Fe:, -impdef's .def; the game with a
// program's first bytes), the game left out with STANDIN_NO_EXE. Named
// vswhere, it prints STANDIN_VSWHERE. Named curl or tar under wine, it runs
// the Linux curl or bsdtar (see unix_tool).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "download.hpp"
#include "fingerprint.hpp"
#include "games.hpp"
#include "launch.hpp"
#include "helper_main.hpp"
#include "platform/platform.hpp"
#include "reporter.hpp"
#include "request.hpp"
#include "tinycc.hpp"
#include "wine_unix.hpp"

namespace {

using namespace ostrel;

int usage() {
    platform::write_stderr("usage: port_helper confirm|offer|status|fingerprint ...\n");
    return 2;
}

int answer(bool yes) {
    platform::write_stdout(yes ? "yes\n" : "no\n");
    return 0;
}

std::string env_or(const char* name, std::string fallback = "") {
    return platform::env_var(name).value_or(std::move(fallback));
}

bool listed(const std::string& list, const std::string& name) {
    if (list == "*") return true;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (list.substr(start, end - start) == name) return true;
        start = end + 1;
    }
    return false;
}

int stand_in(const std::string& name, const std::vector<std::string>& args) {
    if (auto log = platform::env_var("STANDIN_LOG")) {
        std::string line = name;
        for (const std::string& a : args) line += "\t" + a;
        std::ofstream(*log, std::ios::app | std::ios::binary) << line + "\n";
    }
    if (auto ms = platform::env_var("STANDIN_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms->c_str())));
    const std::string fail = env_or("STANDIN_FAIL");
    for (const std::string& a : args) {
        auto file = path::file_name(a);
        if (!fail.empty() && file && a.ends_with(".c") && listed(fail, std::string(*file))) {
            std::string text;
            for (int i = 1; i <= 100; ++i) text += fmt::format("{} line {}\n", *file, i);
            platform::write_stderr(text);
            // What cl writes goes to build.log, which the batch shows.
            platform::write_stdout(text);
            return 1;
        }
    }
    if (auto real = platform::env_var("STANDIN_REAL")) {
        auto done = platform::run(platform::Command{*real, args, std::nullopt, std::nullopt, {}, false});
        if (!done) return 127;
        platform::write_stdout(done->out);
        platform::write_stderr(done->err);
        return done->code;
    }
    std::vector<std::string> outputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) outputs.push_back(args[i + 1]);
        if (args[i].starts_with("/Fe:")) outputs.push_back(args[i].substr(4));
        if (args[i] == "-impdef" && i + 1 < args.size())
            outputs.push_back(std::string(path::stem_of(args[i + 1])) + ".def");
    }
    for (const std::string& out : outputs) {
        const bool game = out == port::GAME_PROGRAM;
        if (game && platform::env_var("STANDIN_NO_EXE")) continue;
        // The game begins as a program of the system does, so that the port
        // takes the build as one that can start.
#ifdef _WIN32
        const std::string_view head = game ? "MZ" : "";
#else
        const std::string_view head = game ? "\x7f" "ELF" : "";
#endif
        (void)platform::write_file(out, std::string(head) + "made by a stand-in\n");
    }
    platform::write_stdout("stand-in done\n");
    return 0;
}

#ifdef _WIN32
// Under wine, curl.exe and tar.exe stand in for the tools wine lacks: the
// Linux curl and bsdtar do the work, with the path arguments turned into
// Unix paths.
int unix_tool(const std::string& tool, std::vector<std::string> args) {
    for (std::string& a : args)
        if (wine_unix::looks_like_path(a)) a = wine_unix::unix_path(a);
    return wine_unix::run(tool, args);
}
#endif

int launch(const std::vector<std::string>& args) {
    if (args.size() < 4) return usage();
    port::PortOptions options;
    options.cache = args[2];
    options.rom = args[3];
    std::optional<port::Compiler> compiler;
    std::optional<port::Sdl2> sdl2;
    int times = 1;
    for (std::size_t i = 4; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool more = i + 1 < args.size();
        if (a == "--") {
            options.game_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (a == "--no-launch") options.launch = false;
        else if (a == "--fast") options.fast = true;
        else if (a == "--sdl2-system") sdl2 = port::Sdl2{};
        else if (!more) return usage();
        else if (a == "--game") options.games.push_back(args[++i]);
        else if (a == "--times") times = std::atoi(args[++i].c_str());
        else if (a == "--cc") compiler = port::Compiler{port::Compiler::Kind::Cc, args[++i]};
        else if (a == "--msvc") compiler = port::Compiler{port::Compiler::Kind::Msvc, args[++i]};
        else if (a == "--tcc") compiler = port::Compiler{port::Compiler::Kind::Tcc, args[++i]};
        else if (a == "--sdl2") sdl2 = port::Sdl2{args[++i]};
        else return usage();
    }
    port::ConsoleReporter console;
    const std::string cache = options.cache;
    for (int n = 0; n < times; ++n) {
        // Each later run builds in a cache of its own: CACHE1, CACHE2, ...
        if (n > 0) options.cache = cache + std::to_string(n);
        auto outcome = port::build_and_launch(options, compiler, sdl2, console);
        if (outcome)
            platform::write_stdout(fmt::format("built_now={} exit={}\n", outcome->built_now ? 1 : 0,
                                               outcome->exit_code ? std::to_string(*outcome->exit_code) : "none"));
        else
            platform::write_stdout(fmt::format("kind={}\n{}\n", static_cast<int>(outcome.error().kind),
                                               outcome.error().message));
        platform::flush_stdout();
    }
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    const std::string name = ascii_lower(std::string(path::file_stem(args[0]).value_or("")));
    // Visual Studio's locator: it names the installation STANDIN_VSWHERE holds.
    if (name == "vswhere") {
        platform::write_stdout(env_or("STANDIN_VSWHERE"));
        return 0;
    }
#ifdef _WIN32
    if (name == "curl" || name == "tar")
        return unix_tool(name == "curl" ? "curl" : "bsdtar", std::vector<std::string>(args.begin() + 1, args.end()));
#endif
    if (name.starts_with("standin") || name == "gcc" || name == "cl" || name == "tcc")
        return stand_in(name, std::vector<std::string>(args.begin() + 1, args.end()));
    if (args.size() < 2) return usage();
    const std::string& what = args[1];
    port::ConsoleReporter console;
    if (what == "confirm" && args.size() == 3) return answer(console.confirm(args[2]));
    if (what == "offer" && args.size() == 2)
        return answer(console.offer_download(
            port::DownloadOffer{"TinyCC 0.9.27", "https://example.invalid/tcc.zip", "/cache/toolchain", 478}));
    if (what == "status" && args.size() == 3) {
        console.status(args[2]);
        return 0;
    }
    if (what == "fingerprint" && args.size() == 4) {
        auto profile = games::load_profile(args[3]);
        if (!profile) {
            platform::write_stderr(profile.error() + "\n");
            return 1;
        }
        platform::write_stdout(port::fingerprint(args[2] == "fast", *profile) + "\n");
        return 0;
    }
    if (what == "launch") return launch(args);
    if (what == "request" && args.size() >= 7) {
        const port::TccDownload record{"TinyCC 0.9.27", args[4], args[5], "tcc/tcc.exe",
                                       std::strtoull(args[6].c_str(), nullptr, 10)};
        std::vector<std::string> games;
        bool agree = false, launch = true;
        for (std::size_t i = 7; i < args.size(); ++i) {
            if (args[i] == "--agree") agree = true;
            else if (args[i] == "--no-launch") launch = false;
            else if (args[i] == "--game" && i + 1 < args.size()) games.push_back(args[++i]);
            else return usage();
        }
        int code = port::run(args[2], args[3], launch, false, agree, {}, games, console, record);
        platform::write_stdout(fmt::format("code {}\n", code));
        return 0;
    }
    if (what == "sha256" && args.size() == 3) {
        auto bytes = platform::read_file(args[2], std::uint64_t{1} << 30);
        if (!bytes) return usage();
        std::string out;
        for (std::size_t at = 0; at + 4 <= bytes->size();) {
            std::size_t len = (*bytes)[at] | (*bytes)[at + 1] << 8 | (*bytes)[at + 2] << 16 | (*bytes)[at + 3] << 24;
            at += 4;
            out += download::sha256_hex(std::span(*bytes).subspan(at, len)) + "\n";
            at += len;
        }
        platform::write_stdout(out);
        return 0;
    }
    if (what == "download" && args.size() == 5) {
        auto done = download::download_verified(args[2], args[3], args[4]);
        platform::write_stdout(done ? std::string("ok\n") : "error: " + done.error() + "\n");
        return 0;
    }
    if (what == "offer" && (args.size() == 6 || (args.size() == 7 && args[6] == "--agree"))) {
        const port::TccDownload record{"TinyCC 0.9.27", args[3], args[4], "tcc/tcc.exe",
                                       std::strtoull(args[5].c_str(), nullptr, 10)};
        auto compiler = port::offer_tcc(args[2], args.size() == 7, console, record);
        platform::write_stdout(compiler ? "compiler " + compiler->path + "\n" : std::string("none\n"));
        return 0;
    }
    return usage();
}

}  // namespace

int helper_run(const std::vector<std::string>& args) { return run(args); }
