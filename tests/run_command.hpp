// Runs the program's entry in process, keeping what it writes, and writes
// the files it reads.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "main.hpp"

namespace ostrel::test {

struct Outcome {
    int code;
    std::string out, err;
};

inline Outcome run(main::Args args) {
    BufferConsole con;
    int code = main::entry(args, con);
    return {code, con.out_text, con.err_text};
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ostrel::test
