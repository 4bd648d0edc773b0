// Where the commands write: standard output for results, standard error for
// reports and errors. Commands take a Console so that tests can read both;
// the process's own is platform::system_console.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

class Console {
public:
    virtual ~Console() = default;
    virtual void out(std::string_view text) = 0;
    virtual void err(std::string_view text) = 0;
};

// Keeps what is written, for tests.
class BufferConsole : public Console {
public:
    void out(std::string_view text) override { out_text += text; }
    void err(std::string_view text) override { err_text += text; }
    std::string out_text;
    std::string err_text;
};

}  // namespace ostrel
