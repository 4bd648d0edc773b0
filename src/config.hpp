// Game configuration: the address texts of the command line and profiles.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.hpp"

namespace ostrel::config {

// A SNES address typed by a user: white space around, leading "$" and every
// ":" dropped, hexadecimal (an optional "+"), at most 0xFFFFFF. Error:
// "bad address: {:?}" with the text as given.
Result<std::uint32_t> parse_addr(std::string_view text);

}  // namespace ostrel::config
