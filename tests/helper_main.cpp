// The entry of the tests' helper programs: the arguments as UTF-8 (on
// Windows through wmain, built with -municode, whatever the code page), and
// standard output flushed before the exit code is given back.
#include "helper_main.hpp"

#include "platform/platform.hpp"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    ostrel::platform::init_process();
    const int code = helper_run(ostrel::platform::arguments(argc, argv));
    ostrel::platform::flush_stdout();
    return code;
}
