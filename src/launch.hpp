// Build and launch: the run proper of one port request. It identifies the
// game by the ROM's CRC-32, builds it into the cache folder once (under a
// lock shared by every run of that ROM) and starts the built game with the
// ROM and the game's folders, handing back its exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "build.hpp"
#include "common/result.hpp"
#include "games.hpp"
#include "platform/platform.hpp"
#include "reporter.hpp"

namespace ostrel::port {

// The options of one port request.
struct PortOptions {
    std::string rom;                     // absolute
    std::string cache;                   // absolute
    std::vector<std::string> game_args;  // after "--", for the game as they are
    std::vector<std::string> games;      // --game profile files, absolute, in order
    bool launch = true;
    bool fast = false;
};

// Why a run failed; also the run's exit code.
enum class FailureKind {
    Other = 1,             // the ROM or the profile list cannot be loaded
    UnknownRom = 2,        // no profile has the ROM's CRC-32
    MissingToolchain = 3,  // a build is needed and no compiler or no SDL2 was found
    BuildFailed = 4,       // the build failed, or the game could not be started
};

struct PortError {
    std::string message;
    FailureKind kind;
};

struct RunOutcome {
    std::string build_dir;
    bool built_now = false;
    std::optional<int> exit_code;  // when the game was started
    // What the player is told of how the game ended: a crash, or a stop at
    // a jump that its profile does not describe.
    std::optional<std::string> stop;
};

// The game's title and the repository that holds its profile, named where
// a user has no profile at all.
inline constexpr std::string_view EXAMPLE_GAME = "OSTREL DEMO";
inline constexpr std::string_view EXAMPLE_REPOSITORY = "ostrel";

// The port's program as a user finds it, and the failures of a build that
// finds no compiler or no SDL2, in the words of the user's system.
#ifdef _WIN32
inline constexpr std::string_view PORT_PROGRAM = "vannic.exe";
inline constexpr std::string_view NO_COMPILER =
    "error: no C compiler found. Install Visual Studio Build Tools (\"Desktop development with C++\"), clang or gcc "
    "and run this again.";
inline constexpr std::string_view NO_SDL2 =
    "error: SDL2 development files not found: set SDL2_DIR to the folder with include and lib "
    "(SDL2-devel-x.y.z-VC.zip), or put it in an sdl2 folder next to this program.";
#else
inline constexpr std::string_view PORT_PROGRAM = "the vannic program";
inline constexpr std::string_view NO_COMPILER =
    "error: no C compiler found. Install gcc or clang (on Debian or Ubuntu: sudo apt install gcc), or set CC to "
    "the compiler to use, and run this again.";
inline constexpr std::string_view NO_SDL2 =
    "error: SDL2 development files not found: install them (on Debian or Ubuntu: sudo apt install libsdl2-dev, "
    "which brings sdl2-config), or set SDL2_DIR to a folder that holds include/SDL.h and lib/x64.";
#endif

// Loads the ROM and the profiles, builds the game when its build is not
// complete, and starts it unless `launch` is off.
Result<RunOutcome, PortError> build_and_launch(const PortOptions& options, const std::optional<Compiler>& compiler,
                                               const std::optional<Sdl2>& sdl2, Reporter& reporter);

// The --game files and the profiles of the games folders, with warnings.
Result<Profiles> load_profiles(const PortOptions& options);

// The lock of one ROM's builds (the file <cache>/<crc>-lock); when another
// run holds it, calls `waiting` once (to say so) and waits. Anything else at
// its name (a folder, a link) is no lock of the program's: the text names it
// and asks for it to be removed by hand, and it is left as it is.
Result<platform::FileLock> lock_build(const std::string& lock_path, const std::function<void()>& waiting);

// Whether <cache>/<key>/.complete exists and the game in it can be started:
// a game that is missing, empty, zeroed, not a program, or not of the size
// and SHA-256 that .complete recorded when the build was made (a disk that
// lost it, a file cut short) means the build is made again, and so does a
// .complete without that record.
bool is_built(const std::string& cache, const std::string& key);

// Marks a finished build folder complete: writes its .complete with the
// record of its game.
Result<void> mark_complete(const std::string& folder);

// Makes the folder, and writes and removes a file in it.
bool is_writable(const std::string& dir);

// What the last stop line of a game's output ("UNRESOLVED site=S
// target=T") means for the player, in a few lines; none without one.
std::optional<std::string> explain_stop(std::string_view output);

// "{:08x}-{}": the ROM's CRC-32 and the fingerprint.
std::string cache_key(std::uint32_t crc, const std::string& fingerprint);

// The folders where the game may keep its saves, in order: on Windows
// "saves" beside the program, then vannic's own under %APPDATA%; elsewhere
// vannic's own in the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share), never a program's folder.
std::vector<std::string> saves_candidates();

// The saves folder given to the game of the ROM: the first candidate that
// can be written, unless an earlier one that cannot holds the ROM's battery
// save or states (a program folder made read-only since), which is given so
// that they are read; when none can be written, the first that is there (a
// read-only folder, a link to a drive that is gone), else the first.
std::optional<std::string> saves_folder(const std::vector<std::string>& candidates, std::string_view rom);

// The game's arguments: the ROM, "--game-dir" and the profile's C folder,
// "--saves-dir" and the saves folder (saves_folder: the game reads what it
// holds and, when it takes no file, says where its saves go instead), then
// the arguments given for the game.
std::vector<std::string> game_arguments(const PortOptions& options, const GameProfile& profile);

}  // namespace ostrel::port
