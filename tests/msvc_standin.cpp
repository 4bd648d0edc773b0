// Stand-ins for Visual Studio's cl.exe and link.exe under wine, for the
// test of the Visual Studio driver: Visual Studio cannot be had here, so
// this program, copied under those two names, takes their command lines
// and does the work with MinGW's gcc (run as a Linux program, see
// wine_unix.hpp). What it takes is what the port's build.bat gives:
//
//   cl [/nologo] [/MP] [/O1|/O2|/Od] [/TC] [/std:c11|c17] [/DNAME[=V]]...
//      [/IDIR | /I DIR]... SOURCE... [OBJ.obj...] [/c] [/Fe:EXE]
//      [/Fo:DIR\ | /Fo:OBJ] [/link LINK-ARGUMENTS...]
//      compiles each source (wildcards expanded, in name order; with /MP
//      several at once) into DIR\<stem>.obj, then, without /c, runs the
//      link.exe beside it: /nologo /OUT:EXE, the objects compiled, then the
//      .obj files given, the arguments after /link
//   link [/nologo] /OUT:EXE [/LIBPATH:DIR]... [/SUBSYSTEM:...] INPUT...
//      links the .obj files and the .lib files (looked for in the working
//      folder, then in each /LIBPATH, then in LIB's folders)
//
// Any other option fails the run, as a change of the port's command line
// should be noticed here. MSVC_STANDIN_GCC names the compiler
// (x86_64-w64-mingw32-gcc by default); MSVC_STANDIN_LOG, when set, gets the
// command line of each run as a line of tab-separated words.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "helper_main.hpp"
#include "platform/platform.hpp"
#include "wine_unix.hpp"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;

std::string gcc() { return platform::env_var("MSVC_STANDIN_GCC").value_or("x86_64-w64-mingw32-gcc"); }

int fail(const std::string& tool, const std::string& text) {
    platform::write_stdout(fmt::format("{} : fatal error: {}\n", tool, text));
    return 2;
}

// An option of cl or link: "/X" or "-X".
bool is_option(const std::string& a) { return a.size() > 1 && (a[0] == '/' || a[0] == '-'); }

// The value of an option written "/NAME:VALUE", "/NAMEVALUE" or, when
// `separate` allows, "/NAME VALUE".
std::optional<std::string> value_of(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                                    bool separate) {
    const std::string body = args[i].substr(1);
    if (!ascii_lower(body).starts_with(ascii_lower(std::string(name)))) return std::nullopt;
    std::string rest = body.substr(name.size());
    if (rest.starts_with(":")) rest.erase(0, 1);
    if (!rest.empty()) return rest;
    if (separate && i + 1 < args.size()) return args[++i];
    return std::nullopt;
}

bool glob_match(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*')
        return glob_match(pattern.substr(1), name) || (!name.empty() && glob_match(pattern, name.substr(1)));
    if (name.empty()) return false;
    const bool same =
        pattern[0] == '?' || ascii_lower(std::string(1, pattern[0])) == ascii_lower(std::string(1, name[0]));
    return same && glob_match(pattern.substr(1), name.substr(1));
}

// A source as cl takes it: a name with wildcards stands for the files it
// matches, in name order.
std::vector<std::string> expand(const std::string& source) {
    if (source.find_first_of("*?") == std::string::npos) return {source};
    const std::size_t cut = source.find_last_of("\\/");
    const std::string dir = cut == std::string::npos ? "" : source.substr(0, cut + 1);
    const std::string pattern = source.substr(dir.size());
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && glob_match(pattern, name)) out.push_back(dir + name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string stem(const std::string& file) { return std::string(path::file_stem(file).value_or("out")); }

void log_run(const std::string& tool, const std::vector<std::string>& args) {
    auto log = platform::env_var("MSVC_STANDIN_LOG");
    if (!log) return;
    std::string line = tool;
    for (const std::string& a : args) line += "\t" + a;
    std::ofstream(*log, std::ios::app | std::ios::binary) << line + "\n";
}

int cl(const std::vector<std::string>& args) {
    std::vector<std::string> flags, sources, given_objects, link_args;
    std::optional<std::string> exe, objects_to;
    bool compile_only = false, parallel = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!is_option(a)) {
            auto files = expand(a);
            if (files.empty()) return fail("cl", fmt::format("no file matches {}", a));
            // Objects are not compiled: cl hands them to the linker.
            for (std::string& file : files)
                (ascii_lower(file).ends_with(".obj") ? given_objects : sources).push_back(std::move(file));
            continue;
        }
        const std::string o = a.substr(1);
        if (o == "link") {
            link_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (o == "nologo" || o == "TC") continue;
        if (o == "MP") parallel = true;
        else if (o == "c") compile_only = true;
        else if (o == "O1") flags.push_back("-Os");
        else if (o == "O2") flags.push_back("-O2");
        else if (o == "Od") flags.push_back("-O0");
        else if (o == "std:c11" || o == "std:c17") flags.push_back("-std=" + o.substr(4));
        else if (o.starts_with("D") && o.size() > 1) flags.push_back("-" + o);
        else if (auto inc = o.starts_with("I") ? value_of(args, i, "I", true) : std::nullopt)
            flags.push_back("-I" + wine_unix::unix_path(*inc));
        else if (auto fe = o.starts_with("Fe") ? value_of(args, i, "Fe", false) : std::nullopt) exe = *fe;
        else if (auto fo = o.starts_with("Fo") ? value_of(args, i, "Fo", false) : std::nullopt) objects_to = *fo;
        else return fail("cl", fmt::format("option {} is not stood in for", a));
    }
    if (sources.empty() && (compile_only || given_objects.empty())) return fail("cl", "no source file");

    std::vector<std::string> objects;
    for (const std::string& source : sources) {
        std::string obj = stem(source) + ".obj";
        if (objects_to) {
            const bool folder = objects_to->ends_with("\\") || objects_to->ends_with("/");
            obj = folder ? *objects_to + obj : *objects_to;
        }
        objects.push_back(obj);
    }
    // Each compile is one gcc run; with /MP as many at once as there are
    // processors.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex output;
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < sources.size();) {
            std::vector<std::string> words = flags;
            words.insert(words.end(), {"-c", wine_unix::unix_path(sources[i]), "-o", wine_unix::unix_path(objects[i])});
            {
                std::lock_guard<std::mutex> held(output);
                platform::write_stdout(std::string(path::file_name(sources[i]).value_or(sources[i])) + "\n");
            }
            if (wine_unix::run(gcc(), words) != 0) failed = true;
        }
    };
    const unsigned workers = parallel ? std::max(1u, std::min(4u, std::thread::hardware_concurrency())) : 1;
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
    if (failed) return 2;
    if (compile_only) return 0;

    // link.exe is the one beside this program, as Visual Studio's is on the
    // environment's PATH.
    auto self = platform::executable_path();
    if (!self) return fail("cl", "cannot find link.exe");
    const std::string link = path::join(std::string(path::parent(*self).value_or(".")), "link.exe");
    const std::string first = sources.empty() ? given_objects[0] : sources[0];
    std::vector<std::string> words = {"/nologo", "/OUT:" + exe.value_or(stem(first) + ".exe")};
    words.insert(words.end(), objects.begin(), objects.end());
    words.insert(words.end(), given_objects.begin(), given_objects.end());
    words.insert(words.end(), link_args.begin(), link_args.end());
    auto done = platform::run(platform::Command{link, words, std::nullopt, std::nullopt, {}, false});
    if (!done) return fail("cl", "cannot run link.exe: " + done.error().text());
    platform::write_stdout(done->out + done->err);
    return done->code;
}

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

int link(const std::vector<std::string>& args) {
    std::optional<std::string> out;
    std::vector<std::string> lib_dirs, inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!is_option(a)) {
            inputs.push_back(a);
            continue;
        }
        if (ascii_lower(a.substr(1)) == "nologo" || ascii_lower(a.substr(1)).starts_with("subsystem:")) continue;
        if (auto o = value_of(args, i, "OUT:", false)) out = *o;
        else if (auto l = value_of(args, i, "LIBPATH:", false)) lib_dirs.push_back(*l);
        else return fail("link", fmt::format("option {} is not stood in for", a));
    }
    if (!out) return fail("link", "no /OUT");
    for (const std::string& dir : split_list(platform::env_var("LIB").value_or(""))) lib_dirs.push_back(dir);
    std::vector<std::string> words = {"-o", wine_unix::unix_path(*out)};
    for (const std::string& input : inputs) {
        std::string found = input;
        if (ascii_lower(input).ends_with(".lib") && !platform::exists(input)) {
            found.clear();
            for (const std::string& dir : lib_dirs)
                if (platform::exists(path::join(dir, input))) {
                    found = path::join(dir, input);
                    break;
                }
            if (found.empty()) {
                platform::write_stdout(fmt::format("LINK : fatal error LNK1181: cannot open input file '{}'\n", input));
                return 1181;
            }
        }
        words.push_back(wine_unix::unix_path(found));
    }
    return wine_unix::run(gcc(), words) == 0 ? 0 : 1120;
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) return 2;
    const std::string name = ascii_lower(std::string(path::file_stem(args[0]).value_or("")));
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    log_run(name, rest);
    if (name == "cl") return cl(rest);
    if (name == "link") return link(rest);
    platform::write_stderr("msvc_standin: copy this program as cl.exe and link.exe\n");
    return 2;
}

}  // namespace

int helper_run(const std::vector<std::string>& args) { return run(args); }
