// The entry of the tests' helper programs (helper_main.cpp): each helper
// defines helper_run, which gets the arguments as UTF-8 text, the program's
// name first, and gives the exit code.
#pragma once

#include <string>
#include <vector>

int helper_run(const std::vector<std::string>& args);
