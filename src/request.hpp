// One port request: a ROM path becomes a running game. It finds out
// whether a build is needed, looks for a C compiler and for SDL2 (offering
// TinyCC when a build needs one and none is found), builds and launches
// through build_and_launch, and remembers the ROM after a successful run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "build.hpp"
#include "launch.hpp"
#include "reporter.hpp"
#include "tinycc.hpp"

namespace ostrel::port {

// The whole request; 0, the game's exit code, or a FailureKind. Every
// failure is reported through the reporter. `record` is what the TinyCC
// offer fetches (tests give their own).
int run(const std::string& rom, const std::string& cache, bool launch, bool fast, bool download_compiler,
        const std::vector<std::string>& game_args, const std::vector<std::string>& games, Reporter& reporter,
        const std::optional<TccDownload>& record = tcc_download());

// Whether the program starts and ends with 0 when asked for --version.
bool compiler_answers(const std::string& program);

// Whether <folder>/include/SDL.h exists.
bool is_sdl2_dir(const std::string& folder);

// The folder written in <cache>/last-rom-dir.txt, trimmed; empty when there
// is none.
std::string last_rom_dir(const std::string& cache);

// The C compiler for a request: CC, gcc, clang, cc (unless
// VANNIC_NO_LOCAL_COMPILER is "1"), Visual Studio (Windows), TinyCC beside
// the program, then, only when a build is needed, the one kept in the cache
// and the offer to download it.
std::optional<Compiler> find_compiler(const std::optional<std::string>& program_dir, const std::string& cache,
                                      bool build_needed, bool download_compiler, Reporter& reporter,
                                      const std::optional<TccDownload>& record = tcc_download());

// The SDL2 development files: SDL2_DIR when it is set (it alone decides),
// else the sdl2 folder beside the program; on Linux then the system's,
// when sdl2-config answers.
std::optional<Sdl2> find_sdl2(const std::optional<std::string>& program_dir);

}  // namespace ostrel::port
