// The port's pieces run as a program of their own, for the tests that need
// a process: a prepared standard input, the exact bytes on standard error,
// the Windows build under wine.
//
//   port_helper confirm QUESTION   the console's question; prints "yes" or "no"
//   port_helper offer              the console's compiler offer; prints "yes" or "no"
//   port_helper status TEXT        the console's status line
//   port_helper fingerprint full|fast PROFILE.toml
#include <cstdio>
#include <string>
#include <vector>

#include "fingerprint.hpp"
#include "games.hpp"
#include "platform/platform.hpp"
#include "reporter.hpp"

namespace {

using namespace ostrel;

int usage() {
    platform::write_stderr("usage: port_helper confirm|offer|status|fingerprint ...\n");
    return 2;
}

int answer(bool yes) {
    platform::write_stdout(yes ? "yes\n" : "no\n");
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage();
    const std::string& what = args[1];
    port::ConsoleReporter console;
    if (what == "confirm" && args.size() == 3) return answer(console.confirm(args[2]));
    if (what == "offer" && args.size() == 2)
        return answer(console.offer_download(
            port::DownloadOffer{"TinyCC 0.9.27", "https://example.invalid/tcc.zip", "/cache/toolchain", 478}));
    if (what == "status" && args.size() == 3) {
        console.status(args[2]);
        return 0;
    }
    if (what == "fingerprint" && args.size() == 4) {
        auto profile = games::load_profile(args[3]);
        if (!profile) {
            platform::write_stderr(profile.error() + "\n");
            return 1;
        }
        platform::write_stdout(port::fingerprint(args[2] == "fast", *profile) + "\n");
        return 0;
    }
    return usage();
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    ostrel::platform::init_process();
    int code = run(ostrel::platform::arguments(argc, argv));
    ostrel::platform::flush_stdout();
    return code;
}
