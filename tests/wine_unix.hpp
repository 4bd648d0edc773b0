// For the tests' stand-ins of Windows tools under wine: a Linux program run
// from a Windows one (curl, bsdtar, MinGW's gcc), its paths turned into
// Unix paths. Wine gives a Unix child neither a wait nor its exit code, so
// the child leaves its output and code in files, which are waited for.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "platform/platform.hpp"

namespace wine_unix {

using namespace ostrel;

inline std::string unix_path(const std::string& windows) {
    using ToUnix = char* (*)(const wchar_t*);
    static const auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    auto full = platform::absolute(windows);
    if (!to_unix || !full) return windows;
    char* unix = to_unix(platform::to_wide(*full).c_str());
    if (!unix) return windows;
    std::string out = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

inline bool looks_like_path(const std::string& a) {
    return a.starts_with("/") || a.starts_with("\\") ||
           (a.size() >= 3 && std::isalpha(static_cast<unsigned char>(a[0])) && a[1] == ':' &&
            (a[2] == '\\' || a[2] == '/'));
}

inline std::string shell_quote(const std::string& a) {
    std::string out = "'";
    for (char c : a) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the Linux program `tool` (looked for in /usr/bin and /bin) with the
// arguments as they are, in the Unix folder `dir` when one is given; its
// output and error become this program's, its exit code the result (124
// after five minutes without an end). Several threads may run one each.
inline int run(const std::string& tool, const std::vector<std::string>& args, const std::string& dir = "") {
    static std::atomic<unsigned> runs{0};
    const std::string work = path::join(platform::env_var("TEMP").value_or("."),
                                        fmt::format("standin-{}-{}-{}", path::file_name(tool).value_or("tool"),
                                                    GetCurrentProcessId(), runs.fetch_add(1)));
    (void)platform::remove_tree(work);
    if (!platform::create_dirs(work)) return 126;
    const std::string unix_work = unix_path(work);
    std::string command = "PATH=/usr/bin:/bin; ";
    if (!dir.empty()) command += "cd " + shell_quote(dir) + " && ";
    command += tool;
    for (const std::string& a : args) command += " " + shell_quote(a);
    command += " >" + shell_quote(unix_work + "/out") + " 2>" + shell_quote(unix_work + "/err") + "; echo $? >" +
               shell_quote(unix_work + "/code.tmp") + "; mv " + shell_quote(unix_work + "/code.tmp") + " " +
               shell_quote(unix_work + "/code") + "\n";
    if (!platform::write_file(path::join(work, "run.sh"), command)) return 126;
    // Started bare: wine hands a Unix child no Windows handles.
    std::wstring line = L"Z:\\bin\\sh " + platform::to_wide(unix_work + "/run.sh");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        platform::write_stderr(fmt::format("cannot start sh: error {}\n", GetLastError()));
        return 127;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::string code_file = path::join(work, "code");
    for (int waited = 0; !platform::exists(code_file); waited += 20) {
        if (waited > 300000) return 124;
        Sleep(20);
    }
    auto code = platform::read_text(code_file, 64);
    auto out = platform::read_file(path::join(work, "out"), std::uint64_t{1} << 30);
    auto errs = platform::read_file(path::join(work, "err"), std::uint64_t{1} << 30);
    if (out) platform::write_stdout(std::string(out->begin(), out->end()));
    if (errs) platform::write_stderr(std::string(errs->begin(), errs->end()));
    (void)platform::remove_tree(work);
    return code ? std::atoi(code->c_str()) : 125;
}

}  // namespace wine_unix
#endif
