// Reads names, one a line, and writes those that a profile may give a hook
// as its call (the profile check accepts them), one a line.
//   hook_calls <names >accepted
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "config.hpp"

int main() {
    std::string name;
    while (std::getline(std::cin, name)) {
        const std::string profile =
            fmt::format("[[hook]]\naddr = \"00:8000\"\nkind = \"before\"\ncall = \"{}\"\n", name);
        if (ostrel::config::Config::parse(profile).ok()) std::cout << name << '\n';
    }
    return 0;
}
