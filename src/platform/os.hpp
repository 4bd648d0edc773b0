// What each system's part of the platform layer (posix.cpp, win32.cpp) gives
// the part that is the same on every system (platform.cpp).
#pragma once

#include <string_view>

namespace ostrel::platform::os {

// Writes all of the text to standard output; false when it could not.
bool write_stdout(std::string_view text);

// Ends the process at once with this exit code, flushing nothing.
[[noreturn]] void exit_now(int code);

}  // namespace ostrel::platform::os
