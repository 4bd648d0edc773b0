// What each system's part of the platform layer (posix.cpp, win32.cpp) gives
// the part that is the same on every system (platform.cpp).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace ostrel::platform::os {

// Writes all of the text to standard output.
IoResult<void> write_stdout(std::string_view text);

// Whether a failed write to standard output means that its reader has gone.
bool is_closed_pipe(const IoError& error);

// Ends the process at once with this exit code, flushing nothing.
[[noreturn]] void exit_now(int code);

// Makes one folder, not its parents; the system's error as it is.
IoResult<void> make_dir(const std::string& path);

// Whether an error of make_dir says that something of that name is there
// (of any kind), or that a parent folder is missing.
bool is_exists_error(const IoError& error);
bool is_missing_parent_error(const IoError& error);

}  // namespace ostrel::platform::os
