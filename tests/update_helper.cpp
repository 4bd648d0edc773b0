// The updater's service side run as a program, for the tests that start a
// server on 127.0.0.1 (VANNIC_UPDATE_API names it):
//
//   update_helper latest REPO       "tag T", "page P", then "asset NAME URL"
//                                   a line each; or "error: ..."
//   update_helper check DATA REPO VERSION auto|manual
//                                   "nothing", "available T", "skipped T" or "error: ..."
//   update_helper install PROGRAM WORK REPO VERSION
//                                   "installed V" or "error: ..."
//   update_helper remove-old PROGRAM WORK
//
// An error exits 1.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "helper_main.hpp"
#include "platform/platform.hpp"
#include "update.hpp"

namespace {

using namespace ostrel;

int usage() {
    platform::write_stderr("usage: update_helper latest|check|install|remove-old ...\n");
    return 2;
}

int run(const std::vector<std::string>& a) {
    if (a.size() == 3 && a[1] == "latest") {
        auto release = update::latest_release(a[2]);
        if (!release) {
            platform::write_stdout(fmt::format("error: {}\n", release.error()));
            return 1;
        }
        platform::write_stdout(fmt::format("tag {}\npage {}\n", release->tag, release->page));
        for (const auto& [name, url] : release->assets) platform::write_stdout(fmt::format("asset {} {}\n", name, url));
        return 0;
    }
    if (a.size() == 6 && a[1] == "check") {
        const update::UpdateCheck c = update::check(a[2], update::AppInfo{a[3], a[4]}, a[5] == "manual");
        using K = update::UpdateCheck::Kind;
        const char* kind = c.kind == K::Nothing ? "nothing" : c.kind == K::Available ? "available"
                           : c.kind == K::Skipped ? "skipped" : "error:";
        platform::write_stdout(c.text.empty() ? fmt::format("{}\n", kind) : fmt::format("{} {}\n", kind, c.text));
        return c.kind == K::Error ? 1 : 0;
    }
    if (a.size() == 6 && a[1] == "install") {
        auto done = update::install(update::AppInfo{a[4], a[5]}, a[2], a[3]);
        platform::write_stdout(done ? fmt::format("installed {}\n", *done) : fmt::format("error: {}\n", done.error()));
        return done ? 0 : 1;
    }
    if (a.size() == 4 && a[1] == "remove-old") {
        update::remove_old_files(a[2], a[3]);
        return 0;
    }
    return usage();
}

}  // namespace

int helper_run(const std::vector<std::string>& args) { return run(args); }
