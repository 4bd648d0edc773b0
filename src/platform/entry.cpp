// The process entry: hands the arguments to the program's own entry.
#include <new>

#include "common/console.hpp"
#include "main.hpp"
#include "platform/platform.hpp"

namespace {
int run(const std::vector<std::string>& args) {
    int code = 1;
    // Nothing in the program throws, but the standard containers do when
    // memory runs out (a huge discovery under a memory limit): that ends the
    // command like any other failure, with its cause, not with an abort.
    try {
        code = ostrel::main::entry(args, ostrel::platform::system_console());
    } catch (const std::bad_alloc&) {
        ostrel::platform::flush_stdout();
        ostrel::platform::write_stderr("error: out of memory\n");
        return 1;
    }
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
