// The process entry: hands the arguments to the program's own entry.
#include "common/console.hpp"
#include "main.hpp"
#include "platform/platform.hpp"

namespace {
int run(const std::vector<std::string>& args) {
    int code = ostrel::main::entry(args, ostrel::system_console());
    ostrel::platform::flush_stdout();
    return code;
}
}  // namespace

#ifdef _WIN32
// The arguments are taken as written: the C runtime must not expand
// wildcards in them (a file name may hold '[' and the like).
extern "C" int _dowildcard;
int _dowildcard = 0;

// Built with -municode: the arguments come as UTF-16, whatever the code page.
int wmain(int argc, wchar_t** argv) {
    ostrel::platform::init_process();
    return run(ostrel::platform::arguments(argc, argv));
}
#else
int main(int argc, char** argv) {
    ostrel::platform::init_process();
    return run(ostrel::platform::arguments(argc, argv));
}
#endif
