// The port role: turns the player's ROM into a cached native game.
#pragma once

#include <string>
#include <vector>

#include "common/console.hpp"

namespace ostrel::port {

// The port role's whole command line: the arguments after the program path
// (port-named executable) or after the word "port". Returns the exit code.
int main(const std::vector<std::string>& args, Console& con);

}  // namespace ostrel::port
