/*
 * Turns a game profile and the user's ROM into the game program in a build folder. build()
 * generates and writes the sources, then passes the folder to one of three drivers chosen by the
 * compiler's kind, and at the end checks that the program exists and holds no ROM bytes. The
 * Visual Studio driver writes build.bat and runs it under the environment msvc_env works out once
 * per process. The TinyCC driver makes an import definition from SDL2.dll and compiles every
 * source in one call. The cc driver fills a CompileState whose workers pull sources through its
 * atomic counter in the order compile_order chose, then links the objects. Each failure becomes
 * one text, usually the last lines of a tool's output.
 */
#include "build.hpp"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "generate.hpp"
#include "port.hpp"

namespace ostrel::port {

namespace {

// How many lines last_lines keeps from the end of a tool's output for an error text.
constexpr std::size_t LAST_LINES = 30;

// False both when the metadata cannot be read (for instance a missing path) and when the path is
// some other kind of file.
bool is_dir(const std::string& p) {
    auto meta = platform::metadata(p);
    return meta && meta->kind == platform::FileKind::Directory;
}

// Splits at "\n", dropping a "\r" before it; a final line break opens no
// further line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only a line that a "\n" ends loses its "\r": "a\r\nb\r" gives "a" and "b\r", and
        // "a\n\nb" gives "a", "" and "b".
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return out;
}

std::string trim_end(std::string_view text) {
    std::string_view all = trim_white_space(text);
    // The pointer difference needs trim_white_space to return a view into `text` itself; the cut
    // falls at the end of that view, so leading white space stays: "  ab  " gives lead 2, size 2,
    // result "  ab".
    std::size_t lead = all.empty() ? text.size() : static_cast<std::size_t>(all.data() - text.data());
    return std::string(text.substr(0, lead + all.size()));
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        // The six C white-space characters, a run of them counting as one; no quoting is
        // understood, so a word with a blank inside becomes two.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!word.empty()) out.push_back(std::move(word));
            // The moved-from string is cleared so that the next word starts from a known empty
            // one.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// A child of the drivers: the port's environment and the given overlay,
// empty input, output and error captured, no time limit.
platform::IoResult<platform::Finished> run_tool(const std::string& program, std::vector<std::string> args,
                                                std::optional<std::string> dir = std::nullopt) {
    return platform::run(platform::Command{program, std::move(args), std::nullopt, std::move(dir), {}, false});
}

// <dir>/lib/x64, joined piece by piece so that the platform's separator is used.
std::string sdl2_lib_dir(const std::string& dir) { return path::join(path::join(dir, "lib"), "x64"); }

// SDL2.dll from the package into the build folder. The text begins with a
// line break: after "the build failed:" it stands on a line of its own.
Result<void> copy_sdl2_dll(const std::string& sdl2_dir, const std::string& folder) {
    auto copied = platform::copy_file(path::join(sdl2_lib_dir(sdl2_dir), "SDL2.dll"), path::join(folder, "SDL2.dll"));
    if (!copied) return err("\nSDL2.dll: " + copied.error().text());
    return {};
}

// ---- Visual Studio ----

std::string doubled_percent(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

Result<void> msvc_driver(const BuildContext& context, const std::string& vcvars, const std::string& sdl2_dir,
                         const std::string& folder, bool has_game) {
    // msvc_env keeps its first answer, so a failure here comes back unchanged on every later build
    // of the process.
    auto env = msvc_env(vcvars);
    if (!env) return err(std::move(env).error());
    const std::string bat = path::join(folder, "build.bat");
    // The generated files are listed after build() wrote them; the full build names each one's
    // object on the link line.
    const std::string text = build_bat(folder, sdl2_dir, context.fast, has_game, generated_c_files(folder));
    if (auto written = platform::write_file(bat, text); !written)
        return err(written.error().text());
    // The interpreter's own quoting: with /S the outer quotes go and the
    // inner ones stay, whatever the path holds (blanks, &, parentheses).
    auto done = platform::run(
        platform::Command{"cmd", {}, fmt::format("/S /C \"\"{}\"\"", bat), std::nullopt, *env, false});
    if (!done) return err(done.error().text());
    // The batch sends cl's messages into build.log and types it when cl fails, so the error is in
    // standard output.
    if (done->code != 0) return err(last_lines(lossy_utf8(done->out)));
    // The DLL is copied only after a successful compile, so a failed build leaves none in the
    // folder.
    if (auto copied = copy_sdl2_dll(sdl2_dir, folder); !copied) return copied;
    (void)platform::remove_tree(path::join(folder, "obj"));
    return {};
}

// ---- TinyCC ----

// The generated C files, the player and the game's C, as the folder lists
// them; with `full`, as paths under the folder, else relative to it with
// "/" between folders.
Result<std::vector<std::string>> source_list(const std::string& folder, bool full) {
    // The listing only reports an unreadable folder; its names are dropped, since the helpers
    // below list the folder again.
    if (auto names = platform::list_dir(folder); !names) return err(names.error().text());
    std::vector<std::string> out;
    auto name = [&](std::string_view relative) {
        if (!full) return std::string(relative);
        std::string p(relative);
        // Relative names keep "/"; only a full path gets the platform's separator.
        std::replace(p.begin(), p.end(), '/', path::separator);
        return path::join(folder, p);
    };
    for (const std::string& file : generated_c_files(folder)) out.push_back(name(file));
    // The player's source is listed whether or not the file is there; a missing one then fails at
    // the compile.
    out.push_back(name("play/snes_play.c"));
    for (const std::string& file : game_relative_names(game_c_files(folder))) out.push_back(name(file));
    return out;
}

Result<void> tcc_driver(const std::string& tcc, const std::string& sdl2_dir, const std::string& folder) {
    // SDL2.dll must be in the folder before `tcc -impdef` reads it to write SDL2.def, which "-L.
    // -lSDL2" then links against.
    if (auto copied = copy_sdl2_dll(sdl2_dir, folder); !copied) return copied;
    auto def = run_tool(tcc, {"-impdef", "SDL2.dll"}, folder);
    if (!def) return err(def.error().text());
    // A failure of -impdef is reported from its standard error alone.
    if (def->code != 0) return err(last_lines(lossy_utf8(def->err)));
    auto sources = source_list(folder, false);
    if (!sources) return err(std::move(sources).error());
    // DECLSPEC and SDLCALL are defined as empty; the paths are relative to the build folder the
    // tool runs in.
    std::vector<std::string> args = {"-DDECLSPEC=", "-DSDLCALL=", "-D_CRT_SECURE_NO_WARNINGS", "-DSNES_RT_TICK",
                                     "-I.",         "-Igame",     "-I" + path::join(sdl2_dir, "include")};
    args.insert(args.end(), sources->begin(), sources->end());
    args.insert(args.end(), {"-L.", "-lSDL2", "-o", "game.exe"});
    auto done = run_tool(tcc, std::move(args), folder);
    if (!done) return err(done.error().text());
    // Standard output comes first, then standard error, and the last lines of both together form
    // the message.
    if (done->code != 0) return err(last_lines(lossy_utf8(done->out + done->err)));
    (void)platform::remove_file(path::join(folder, "SDL2.def"));
    return {};
}

// ---- gcc-style compilers ----

// The longest compiles first, so that no long one starts when the other
// workers are nearly done: the player (the whole runtime, at -O2), then the
// others by size, largest first.
std::vector<std::size_t> compile_order(const std::vector<std::string>& sources) {
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto meta = platform::metadata(sources[i]);
        const bool player = path::file_name(sources[i]).value_or("") == "snes_play.c";
        // The player gets the largest key and sorts first; a file whose size cannot be read gets 0
        // and goes last. Sizes a=10, player=5, b=40 give keys 10, UINT64_MAX, 40 and the order
        // player, b, a (indices 1, 2, 0).
        keyed.emplace_back(player ? UINT64_MAX : meta ? meta->size : 0, i);
    }
    // Stable, so sources of equal size keep the order source_list gave them.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::size_t> order;
    for (const auto& [size, i] : keyed) order.push_back(i);
    return order;
}

Result<void> cc_driver(const BuildContext& context, const std::string& command, const Sdl2& sdl2,
                       const std::string& folder) {
    CompileState state;
    // Empty when sdl2-config cannot run or fails; the include folder of a package then comes from
    // extra_flags alone.
    state.cflags = sdl2_config("--cflags");
    // A package folder (Windows) adds its headers and libraries to what
    // sdl2-config says, if anything.
    if (sdl2.dir) state.extra_flags.push_back("-I" + path::join(*sdl2.dir, "include"));
    auto sources = source_list(folder, true);
    if (!sources) return err(std::move(sources).error());
    const std::string obj = path::join(folder, "obj");
    // The folder must exist before any worker starts, since each worker writes obj/<i>.o into it.
    if (auto made = platform::create_dirs(obj); !made) return err(made.error().text());
    state.sources = std::move(*sources);
    state.folder = folder;
    state.command = command;
    state.fast = context.fast;
    state.order = compile_order(state.sources);
    std::size_t workers = platform::processors();
    // A count of 0 from the platform still gives two workers.
    if (workers == 0) workers = 2;
    if (auto ran = compile_parallel(state, workers); !ran) return ran;
    // Workers never stop at a failure, so every source was tried; only the first failure recorded
    // is reported.
    if (!state.failures.empty()) return err(last_lines(state.failures.front()));

    std::vector<std::string> args = {"-o", std::string(GAME_PROGRAM)};
    // Object i is the one compile_worker wrote for source i, so the count must be that of
    // state.sources.
    for (const std::string& o : object_paths(folder, state.sources.size())) args.push_back(o);
    if (sdl2.dir) args.push_back("-L" + sdl2_lib_dir(*sdl2.dir));
    // The package's -L comes before sdl2-config's words, and -lm after them.
    for (const std::string& word : sdl2_config("--libs")) args.push_back(word);
    args.push_back("-lm");
    auto linked = run_tool(command, std::move(args), folder);
    if (!linked) return err(linked.error().text());
    if (linked->code != 0) return err(last_lines(lossy_utf8(linked->err)));
#ifdef _WIN32
    // Only on Windows, and only with a package folder, is the DLL copied beside the program.
    if (sdl2.dir)
        if (auto copied = copy_sdl2_dll(*sdl2.dir, folder); !copied) return copied;
#endif
    (void)platform::remove_tree(obj);
    return {};
}

}  // namespace

std::vector<std::string> sdl2_config(std::string_view argument) {
    // Run with no working folder of its own and no overlay beyond the port's environment.
    auto done = run_tool("sdl2-config", {std::string(argument)});
    if (done && done->code == 0) return split_words(lossy_utf8(done->out));
    // "--libs" falls back to "-lSDL2" so that the link still names the library; any other argument
    // gives no words.
    if (argument == "--libs") return {"-lSDL2"};
    return {};
}

EnvList parse_set_output(std::string_view text) {
    EnvList out;
    for (std::string_view line : lines_of(text)) {
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        // Split at the first "=", so a value may hold further ones: "Path=C:\bin=x  " gives
        // ("Path", "C:\bin=x"); the name is kept as written.
        out.emplace_back(std::string(line.substr(0, eq)), trim_end(line.substr(eq + 1)));
    }
    return out;
}

std::string last_lines(std::string_view text) {
    std::vector<std::string_view> lines = lines_of(text);
    std::size_t from = lines.size() > LAST_LINES ? lines.size() - LAST_LINES : 0;
    std::string out;
    for (std::size_t i = from; i < lines.size(); ++i) {
        // The separator goes between lines only, so the text never ends with a line break.
        if (i > from) out += '\n';
        out += lines[i];
    }
    return out;
}

Result<EnvList> msvc_env(const std::string& vcvars) {
    // Worked out once; every build of the process after it, on any thread,
    // gets the same answer without running the batch again.
    static std::once_flag once;
    // Every branch of the lambda sets it, so it always holds a value once call_once returns.
    static std::optional<Result<EnvList>> kept;
    // The `vcvars` of the first call alone is used; later calls return the kept result whatever
    // they pass.
    std::call_once(once, [&] {
        auto done = platform::run(platform::Command{
            "cmd", {}, fmt::format("/S /C \"call \"{}\" >nul 2>nul && set\"", vcvars), std::nullopt, {}, false});
        if (!done) kept = Result<EnvList>(err(done.error().text()));
        else if (done->code != 0) kept = Result<EnvList>(err("vcvars64.bat failed"));
        else kept = Result<EnvList>(parse_set_output(lossy_utf8(done->out)));
    });
    return *kept;
}

std::vector<std::string> game_c_files(const std::string& folder) {
    std::vector<std::string> out;
    // A missing or unreadable game folder gives no names rather than an error.
    auto names = platform::list_dir(path::join(folder, "game"));
    if (!names) return out;
    for (const std::string& name : *names)
        if (name.ends_with(".c")) out.push_back(name);
    // Sorted so that the order, and with it the object numbering of the cc driver, does not depend
    // on the listing.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> game_relative_names(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names) out.push_back("game/" + name);
    return out;
}

std::vector<std::string> generated_c_files(const std::string& folder) {
    std::vector<std::string> out;
    auto names = platform::list_dir(folder);
    if (!names) return out;
    for (const std::string& name : *names)
        if (name.ends_with(".c") && (name.starts_with("rom_") || name == "snes_entry.c")) out.push_back(name);
    return out;
}

std::vector<std::string> object_paths(const std::string& folder, std::size_t count) {
    std::vector<std::string> out;
    const std::string obj = path::join(folder, "obj");
    // Named by index: <folder>/obj/0.o, 1.o, ..., matching the source at that index.
    for (std::size_t i = 0; i < count; ++i) out.push_back(path::join(obj, fmt::format("{}.o", i)));
    return out;
}

std::string build_bat(const std::string& folder, const std::string& sdl2_dir, bool fast, bool has_game,
                      const std::vector<std::string>& generated) {
    const std::string include = doubled_percent(path::join(sdl2_dir, "include"));
    // Without a game folder, neither its sources nor its include path appear on any line.
    const std::string game = has_game ? " game\\*.c /I game" : "";
    const std::string link = fmt::format("/link /LIBPATH:\"{}\" SDL2.lib", doubled_percent(sdl2_lib_dir(sdl2_dir)));
    // Every path written into the batch has its "%" doubled.
    std::vector<std::string> lines = {"@echo off", fmt::format("cd /d \"{}\"", doubled_percent(folder)),
                                      "if not exist obj mkdir obj"};
    if (fast) {
        lines.push_back(fmt::format("cl /nologo /MP /O1 /TC /std:c11 /D_CRT_SECURE_NO_WARNINGS /DSNES_RT_TICK /I. "
                                    "/I\"{}\" rom_*.c snes_entry.c play\\snes_play.c{} /Fe:game.exe /Fo:obj\\ {} "
                                    ">build.log 2>&1",
                                    include, game, link));
    } else {
        // The generated files for size, the rest for speed, as the cc
        // driver does (cl has no level between the two).
        std::string objects;
        for (const std::string& name : generated)
            objects += " obj\\" + std::string(path::file_stem(name).value_or(name)) + ".obj";
        lines.push_back(fmt::format("cl /nologo /MP /O1 /TC /std:c11 /D_CRT_SECURE_NO_WARNINGS /DSNES_RT_TICK /I. "
                                    "/I\"{}\" /c rom_*.c snes_entry.c /Fo:obj\\ >build.log 2>&1",
                                    include));
        // Stops the batch before the second call when the first one failed.
        lines.push_back("if errorlevel 1 (type build.log & exit /b 1)");
        // The second call appends (>>) to build.log, so the first call's messages stay in it.
        lines.push_back(fmt::format("cl /nologo /MP /O2 /TC /std:c11 /D_CRT_SECURE_NO_WARNINGS /DSNES_RT_TICK /I. "
                                    "/I\"{}\" play\\snes_play.c{}{} /Fe:game.exe /Fo:obj\\ {} >>build.log 2>&1",
                                    include, game, objects, link));
    }
    // Checks the last cl call in either build.
    lines.push_back("if errorlevel 1 (type build.log & exit /b 1)");
    std::string out;
    // CRLF line ends for the command interpreter.
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

std::string_view optimisation(std::string_view source, bool fast) {
    if (fast) return "-O1";
    const std::size_t slash = source.find_last_of("/\\");
    // The name after the last "/" or "\": "C:\b\rom_01.c" gives "rom_01.c" and so -Os.
    const std::string_view name = slash == std::string_view::npos ? source : source.substr(slash + 1);
    if (name.starts_with("rom_")) return "-Os";
    if (name == "snes_entry.c") return "-O1";
    return "-O2";
}

void compile_worker(CompileState& state) {
    for (;;) {
        // fetch_add hands each index to exactly one worker; indices at or past the source count
        // end the worker.
        const std::size_t k = state.next.fetch_add(1);
        if (k >= state.sources.size()) return;
        // An index past `order` is taken as a source index itself, so an empty order compiles in
        // list order.
        const std::size_t i = k < state.order.size() ? state.order[k] : k;
        std::vector<std::string> args = {"-std=c11", std::string(optimisation(state.sources[i], state.fast)),
                                         "-DSNES_RT_TICK", "-I.", "-Igame", "-c"};
        args.insert(args.end(), state.cflags.begin(), state.cflags.end());
        args.insert(args.end(), state.extra_flags.begin(), state.extra_flags.end());
        args.push_back(state.sources[i]);
        args.push_back("-o");
        // The last of the first i + 1 object paths: i = 3 gives <folder>/obj/3.o, the name the
        // link step expects.
        args.push_back(object_paths(state.folder, i + 1).back());
        auto done = run_tool(state.command, std::move(args), state.folder);
        // A clean exit needs no record; anything else is recorded and the loop goes on to the next
        // source.
        if (done && done->code == 0) continue;
        std::string failure = done ? lossy_utf8(done->err) : done.error().text();
        // The lock covers only the push, so the compiles themselves run in parallel.
        std::lock_guard<std::mutex> held(state.failures_lock);
        state.failures.push_back(std::move(failure));
    }
}

Result<void> compile_parallel(CompileState& state, std::size_t workers, const ThreadStarter& start) {
    std::vector<platform::Thread> threads;
    std::optional<platform::IoError> failed;
    for (std::size_t i = 0; i < workers; ++i) {
        // The lambda holds `state` by reference; every started thread is joined before this
        // function returns.
        auto thread = start([&state] { compile_worker(state); });
        if (thread) threads.push_back(std::move(*thread));
        else if (!failed) failed = std::move(thread).error();
    }
    // With workers == 0 no start is tried and the text is "no worker".
    if (threads.empty()) return err(failed ? failed->text() : std::string("no worker"));
    for (platform::Thread& t : threads) t.join();
    return {};
}

Result<void> build(const BuildContext& context, const std::string& folder) {
    // Both are checked before any output, so nothing is generated for a request without a compiler
    // or SDL2.
    if (!context.compiler) return err("no compiler");
    if (!context.sdl2) return err("no sdl");
    if (context.again)
        context.reporter.status(fmt::format("Building {} again {}: this takes a few minutes.", context.profile.name,
                                            *context.again));
    else
        context.reporter.status(fmt::format(
            "Building {} for the first time: this takes a few minutes and happens only once.", context.profile.name));
    // The generator's warnings are shown as status lines; they do not stop the build.
    auto generated = generate::generate_sources(context.rom, context.profile);
    if (!generated) return err(std::move(generated).error());
    for (const std::string& warning : generated->warnings) context.reporter.status(warning);
    if (auto written = generate::write_sources(*generated, folder); !written) return err(std::move(written).error());
    // Looked up after the sources are written, so it sees the folder as the drivers will.
    const bool has_game = is_dir(path::join(folder, "game"));

    const Compiler& compiler = *context.compiler;
    Result<void> driven;
    // The cc driver works with or without a package folder; the other two need one.
    if (compiler.kind == Compiler::Kind::Cc) {
        driven = cc_driver(context, compiler.path, *context.sdl2, folder);
    } else {
        // Visual Studio and TinyCC need the package's folder.
        if (!context.sdl2->dir) return err("no sdl");
        driven = compiler.kind == Compiler::Kind::Msvc
                     ? msvc_driver(context, compiler.path, *context.sdl2->dir, folder, has_game)
                     : tcc_driver(compiler.path, *context.sdl2->dir, folder);
    }
    if (!driven) return driven;
    // Checked even after a driver reported success, since a tool may exit cleanly without writing
    // the program.
    if (!platform::exists(path::join(folder, GAME_PROGRAM))) return err("the compiler produced no executable");
    // A hit anywhere in the folder refuses the whole build, with the file and both offsets in the
    // message.
    if (auto hit = find_rom_bytes(context.rom, folder))
        return err(fmt::format("internal error: bytes of the ROM found in {} (offset {:#x}, ROM offset {:#x}); build "
                               "discarded",
                               path::display(hit->path), hit->offset, hit->rom_offset));
    return {};
}

}  // namespace ostrel::port
