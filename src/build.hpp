// The compile drivers: a game profile and the user's ROM become a runnable
// game.exe in a build folder. The sources are generated and written with
// the runtime, then compiled by one of three drivers (a batch file for
// Visual Studio, one TinyCC call, or parallel workers running a gcc-style
// compiler), and the result is refused when it holds bytes of the ROM.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "games.hpp"
#include "platform/platform.hpp"
#include "reporter.hpp"

namespace ostrel::port {

// The C compiler a request found.
struct Compiler {
    enum class Kind { Cc, Msvc, Tcc };
    Kind kind = Kind::Cc;
    // Cc: the command, a name or path run as one program (blanks and all);
    // Msvc: the path of vcvars64.bat; Tcc: the path of tcc.exe.
    std::string path;
    bool operator==(const Compiler&) const = default;
};

// The SDL2 development files a request found: a folder in the layout of
// SDL2's development package (include/SDL.h, lib/x64 with SDL2.lib and
// SDL2.dll), or, on Linux, the system's, whose words sdl2-config gives.
struct Sdl2 {
    std::optional<std::string> dir;
    bool operator==(const Sdl2&) const = default;
};

// What a build is made of, besides its folder.
struct BuildContext {
    std::optional<Compiler> compiler;
    std::optional<Sdl2> sdl2;
    Reporter& reporter;
    const GameProfile& profile;
    std::span<const std::uint8_t> rom;  // the ROM's bytes
    bool fast = false;
    // Why the ROM, built before, is built again ("because the program or its
    // profile changed", "with --fast"); none for its first build.
    std::optional<std::string> again = std::nullopt;
};

using EnvList = std::vector<std::pair<std::string, std::string>>;

// The built game's file name in a build folder.
#ifdef _WIN32
inline constexpr std::string_view GAME_PROGRAM = "game.exe";
#else
// Not "game": the profile's C lies in the folder game/ beside it.
inline constexpr std::string_view GAME_PROGRAM = "snes_play";
#endif

// Generates the game's C, writes it with the runtime into `folder` (the
// empty folder of a build under way) and compiles it into GAME_PROGRAM; every
// failure is one text.
Result<void> build(const BuildContext& context, const std::string& folder);

// The words of `sdl2-config <argument>`; when it cannot run or fails,
// ["-lSDL2"] for "--libs" and nothing otherwise.
std::vector<std::string> sdl2_config(std::string_view argument);

// The environment vcvars64.bat leaves set, worked out once per process and
// kept, a failure included.
Result<EnvList> msvc_env(const std::string& vcvars);

// `set` output as (name, value): each line split at its first "=", the value
// without trailing white space; lines without "=" or beginning with one are
// skipped.
EnvList parse_set_output(std::string_view text);

// The last 30 lines of a text joined by "\n" (lines as parse_set_output
// splits them); a shorter text whole, without a final line break.
std::string last_lines(std::string_view text);

// The ".c" names in `<folder>/game`, sorted byte by byte; none without it.
std::vector<std::string> game_c_files(const std::string& folder);
// "game/{}" of each.
std::vector<std::string> game_relative_names(const std::vector<std::string>& names);
// The generated C files of the folder (rom_*.c and snes_entry.c), in the
// order the listing gives them.
std::vector<std::string> generated_c_files(const std::string& folder);
// <folder>/obj/0.o up to <folder>/obj/<count-1>.o.
std::vector<std::string> object_paths(const std::string& folder, std::size_t count);

// The build.bat of the Visual Studio driver, CRLF line ends. A "%" in a
// path is written "%%", so the command interpreter takes it as it is. The
// full build compiles the generated C files (`generated`, by name) with
// /O1 and links their objects with the rest, compiled /O2; the fast build is
// one /O1 call.
std::string build_bat(const std::string& folder, const std::string& sdl2_dir, bool fast, bool has_game,
                      const std::vector<std::string>& generated);

// The shared state of a parallel compile.
struct CompileState {
    std::vector<std::string> sources;  // full paths
    std::string folder;
    std::string command;
    bool fast = false;
    std::vector<std::string> cflags;
    std::vector<std::string> extra_flags;  // after cflags: the SDL2 folder's include
    // The indices of `sources` in the order the workers take them; empty:
    // the list's order.
    std::vector<std::size_t> order;
    std::atomic<std::size_t> next{0};
    std::mutex failures_lock;
    std::vector<std::string> failures;
};

// How a worker thread is started; tests put failures in.
using ThreadStarter = std::function<platform::IoResult<platform::Thread>(std::function<void()>)>;

// Runs `workers` threads of compile_worker and waits for all. A thread that
// cannot be started is left out, the others take its share; when none
// starts, the system's error.
Result<void> compile_parallel(CompileState& state, std::size_t workers,
                              const ThreadStarter& start = platform::Thread::start);

// The optimisation of a source of the cc driver's list (a path or a name):
// -O1 for a fast build; else the bank files -Os and the entry file -O1,
// which are most of a first build's time and little of a game's (the
// dispatch runs once per call by address, the banks' code is mostly calls
// into the runtime), and the runtime, the player and the game's own C -O2.
std::string_view optimisation(std::string_view source, bool fast);

// Takes the next source until none is left, compiles it into its object,
// and records a failure (the system's error, or the compiler's standard
// error) without stopping.
void compile_worker(CompileState& state);

}  // namespace ostrel::port
