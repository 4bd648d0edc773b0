#include "request.hpp"

#include <fmt/format.h>

#include "cache.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "fingerprint.hpp"
#include "platform/platform.hpp"
#include "rom.hpp"
#include "tinycc.hpp"

namespace ostrel::port {

namespace {

// The remembered files hold a path or two; anything larger is not theirs.
constexpr std::uint64_t MAX_REMEMBERED = 64 * 1024;

std::string made_absolute(const std::string& p) {
    auto full = platform::absolute(p);
    return full ? *full : p;
}

std::optional<std::string> program_folder() {
    auto exe = platform::executable_path();
    if (!exe) return std::nullopt;
    auto parent = path::parent(*exe);
    if (!parent || parent->empty()) return std::nullopt;
    return std::string(*parent);
}

// Whether the request will build: the game's profile is found and its
// build is not complete. Any failure says no; build_and_launch meets it
// again and reports it.
bool build_needed(const PortOptions& options) {
    auto rom = Rom::load(options.rom);
    if (!rom) return false;
    auto profiles = load_profiles(options);
    if (!profiles) return false;
    for (const GameProfile& p : profiles->profiles)
        if (p.crc32 == rom->crc32())
            return !is_built(options.cache, cache_key(p.crc32, fingerprint(options.fast, p)));
    return false;
}

#ifdef _WIN32
// Visual Studio, found by its locator: vcvars64.bat under the folder it
// names, when that file is there.
std::optional<Compiler> visual_studio() {
    auto found = platform::run(platform::Command{
        "C:\\Program Files (x86)\\Microsoft Visual Studio\\Installer\\vswhere.exe",
        {"-latest", "-products", "*", "-property", "installationPath"}, std::nullopt, std::nullopt, {}, false});
    if (!found) return std::nullopt;
    const std::string install(trim_white_space(lossy_utf8(found->out)));
    const std::string vcvars = path::join(install, "VC\\Auxiliary\\Build\\vcvars64.bat");
    if (!platform::exists(vcvars)) return std::nullopt;
    return Compiler{Compiler::Kind::Msvc, vcvars};
}
#endif

void remember(const PortOptions& options) {
    if (!make_cache_folder(options.cache)) return;
    // Replaced, not written into: a link planted at either name is never followed.
    (void)platform::replace_file(path::join(options.cache, "last-rom.txt"), options.rom);
    if (auto parent = path::parent(options.rom))
        (void)platform::replace_file(path::join(options.cache, "last-rom-dir.txt"), std::string(*parent));
}

// How a program took --version: it answered, it ran and did not, or it
// could not be started (the system's error).
struct VersionAsked {
    bool answered = false;
    std::optional<platform::IoError> start_error;
};

VersionAsked ask_version(const std::string& program) {
    auto done = platform::run(platform::Command{program, {"--version"}, std::nullopt, std::nullopt, {}, false});
    if (!done) return VersionAsked{false, std::move(done).error()};
    return VersionAsked{done->code == 0, std::nullopt};
}

}  // namespace

bool compiler_answers(const std::string& program) { return ask_version(program).answered; }

bool is_sdl2_dir(const std::string& folder) {
    return platform::exists(path::join(path::join(folder, "include"), "SDL.h"));
}

std::string last_rom_dir(const std::string& cache) {
    auto text = platform::read_text(path::join(cache, "last-rom-dir.txt"), MAX_REMEMBERED);
    if (!text) return "";
    return std::string(trim_white_space(*text));
}

namespace {

// What happened to a CC that is not taken: it ran and did not answer, or it
// could not be started; when no program of its whole name is found, a value
// with blanks most likely meant a command with arguments.
std::string cc_refused(const std::string& cc, const VersionAsked& asked) {
    if (!asked.start_error)
        return fmt::format("CC names {}, which does not run as a C compiler (it does not answer --version)", cc);
    if (!platform::is_not_found(*asked.start_error))
        return fmt::format("CC names {}, which cannot be started ({})", cc, asked.start_error->text());
    if (cc.find_first_of(" \t") == std::string::npos)
        return fmt::format("CC names {}, and no program of that name runs", cc);
    return fmt::format("CC names {}, and no program of that whole name runs (CC is taken as one program's name, not "
                       "a command with arguments)",
                       cc);
}

// The compilers on the machine and the TinyCC beside the program, in the
// order they are taken; `unusable_cc` says what happened to a CC that
// names nothing that answers.
std::optional<Compiler> local_compiler(const std::optional<std::string>& program_dir,
                                       std::optional<std::string>& unusable_cc) {
    if (platform::env_var("VANNIC_NO_LOCAL_COMPILER") != "1") {
        // A CC with blanks is one program's name: nothing splits it. An empty
        // one names nothing.
        if (auto cc = platform::env_var("CC"); cc && !cc->empty()) {
            const VersionAsked asked = ask_version(*cc);
            if (asked.answered) return Compiler{Compiler::Kind::Cc, *cc};
            unusable_cc = cc_refused(*cc, asked);
        }
        for (const char* name : {"gcc", "clang", "cc"})
            if (compiler_answers(name)) return Compiler{Compiler::Kind::Cc, name};
#ifdef _WIN32
        if (auto vs = visual_studio()) return vs;
#endif
    }
    if (program_dir) {
        const std::string beside = path::join(*program_dir, path::join("toolchain", path::join("tcc", "tcc.exe")));
        auto meta = platform::metadata(beside);
        if (meta && meta->kind == platform::FileKind::File) return Compiler{Compiler::Kind::Tcc, beside};
    }
    return std::nullopt;
}

std::string compiler_name(const Compiler& compiler) {
    switch (compiler.kind) {
    case Compiler::Kind::Cc: return compiler.path;
    case Compiler::Kind::Msvc: return fmt::format("Visual Studio ({})", path::display(compiler.path));
    case Compiler::Kind::Tcc: return fmt::format("TinyCC ({})", path::display(compiler.path));
    }
    return compiler.path;
}

}  // namespace

std::optional<Compiler> find_compiler(const std::optional<std::string>& program_dir, const std::string& cache,
                                      bool build_needed, bool download_compiler, Reporter& reporter,
                                      const std::optional<TccDownload>& record) {
    std::optional<std::string> unusable_cc;
    std::optional<Compiler> found = local_compiler(program_dir, unusable_cc);
    if (!build_needed) return found;
    if (!found)
        if (auto cached = cached_tcc(cache)) found = Compiler{Compiler::Kind::Tcc, *cached};
    // The user chose a compiler that is not there: said before another is
    // taken in its place, or before the offer of one.
    if (unusable_cc)
        reporter.status(fmt::format("warning: {}; {}", *unusable_cc,
                                    found ? fmt::format("building with {} instead.", compiler_name(*found))
                                          : std::string("no other C compiler was found either.")));
    if (found) return found;
    return offer_tcc(cache, download_compiler, reporter, record);
}

std::optional<Sdl2> find_sdl2(const std::optional<std::string>& program_dir) {
    if (auto dir = platform::env_var("SDL2_DIR")) {
        if (is_sdl2_dir(*dir)) return Sdl2{*dir};
        return std::nullopt;
    }
    if (program_dir) {
        const std::string beside = path::join(*program_dir, "sdl2");
        if (is_sdl2_dir(beside)) return Sdl2{beside};
    }
#ifndef _WIN32
    // The system's development files, whose words sdl2-config gives.
    auto answered = platform::run(platform::Command{"sdl2-config", {"--version"}, {}, {}, {}, false});
    if (answered && answered->code == 0) return Sdl2{};
#endif
    return std::nullopt;
}

int run(const std::string& rom, const std::string& cache, bool launch, bool fast, bool download_compiler,
        const std::vector<std::string>& game_args, const std::vector<std::string>& games, Reporter& reporter,
        const std::optional<TccDownload>& record) {
    PortOptions options;
    options.rom = made_absolute(rom);
    options.cache = cache;
    options.game_args = game_args;
    for (const std::string& g : games) options.games.push_back(made_absolute(g));
    options.launch = launch;
    options.fast = fast;

    const std::optional<std::string> program_dir = program_folder();
    const auto compiler =
        find_compiler(program_dir, cache, build_needed(options), download_compiler, reporter, record);
    const auto sdl2 = find_sdl2(program_dir);
    auto outcome = build_and_launch(options, compiler, sdl2, reporter);
    if (!outcome) {
        reporter.error(outcome.error().message);
        return static_cast<int>(outcome.error().kind);
    }
    remember(options);
    if (outcome->stop) reporter.error(*outcome->stop);
    return outcome->exit_code.value_or(0);
}

}  // namespace ostrel::port
