// The process entry: hands the arguments to the program's own entry.
#include "common/console.hpp"
#include "main.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    ostrel::platform::init_process();
    auto args = ostrel::platform::arguments(argc, argv);
    int code = ostrel::main::entry(args, ostrel::system_console());
    ostrel::platform::flush_stdout();
    return code;
}
