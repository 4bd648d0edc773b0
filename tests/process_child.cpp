// A child for the tests of child processes and of the port's launch: it
// tells what it got and does what its environment asks.
//
// It writes, one line each and every value in hexadecimal so that any byte
// shows, to standard output or to the file CHILD_RECORD names:
//   "arg <hex>" for each argument (on Windows as CommandLineToArgvW reads
//   the command line), "cwd <hex>", "exe <hex>" (its own path), "env <NAME>
//   <hex>" or "env <NAME> unset" for each name in CHILD_SHOW_ENV (split at
//   commas), "count <NAME> <n>" for CHILD_COUNT_ENV (entries of that name,
//   any case, in the environment block), and "stdin <hex>" with CHILD_STDIN.
// Then it writes CHILD_OUT_TEXT and CHILD_OUT_BYTES bytes to standard output and CHILD_ERR_BYTES
// to standard error, sleeps CHILD_SLEEP_MS milliseconds, and ends with
// CHILD_EXIT, or by signal CHILD_SIGNAL (POSIX), or with 0xC0000005 with
// CHILD_CRASH (Windows). With CHILD_PRINT_END its last line is "end <ms>",
// the wall clock in milliseconds just before it ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <csignal>
#include <unistd.h>
extern char** environ;
#endif

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

#ifdef _WIN32
std::string utf8(const std::wstring& w);

std::optional<std::string> env(const char* name) {
    std::string n(name);
    const wchar_t* v = _wgetenv(std::wstring(n.begin(), n.end()).c_str());
    return v ? std::optional<std::string>(utf8(v)) : std::nullopt;
}

std::string current_folder() {
    wchar_t buf[32768];
    DWORD n = GetCurrentDirectoryW(32768, buf);
    return utf8(std::wstring(buf, n));
}
#else
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

std::string current_folder() { return std::filesystem::current_path().string(); }
#endif

long number(const char* name) {
    auto v = env(name);
    return v ? std::strtol(v->c_str(), nullptr, 10) : 0;
}

#ifdef _WIN32
std::string utf8(const std::wstring& w) {
    if (w.empty()) return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::vector<std::string> arguments(int, char**) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) out.push_back(utf8(argv[i]));
    LocalFree(argv);
    return out;
}

std::string own_path() {
    wchar_t buf[32768];
    DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    return utf8(std::wstring(buf, n));
}

int count_env(const std::string& name) {
    int count = 0;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
        std::string entry = utf8(e);
        std::string n = entry.substr(0, entry.find('=', 1));
        if (CompareStringOrdinal(std::wstring(n.begin(), n.end()).c_str(), -1,
                                 std::wstring(name.begin(), name.end()).c_str(), -1, TRUE) == CSTR_EQUAL)
            ++count;
    }
    FreeEnvironmentStringsW(block);
    return count;
}
#else
std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::string own_path() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

int count_env(const std::string& name) {
    int count = 0;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.substr(0, entry.find('=')) == name) ++count;
    }
    return count;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::string record;
    for (const std::string& a : arguments(argc, argv)) record += "arg " + hex(a) + "\n";
    record += "cwd " + hex(current_folder()) + "\n";
    record += "exe " + hex(own_path()) + "\n";
    if (auto names = env("CHILD_SHOW_ENV")) {
        std::size_t start = 0;
        while (start <= names->size()) {
            std::size_t end = names->find(',', start);
            if (end == std::string::npos) end = names->size();
            std::string name = names->substr(start, end - start);
            auto value = env(name.c_str());
            record += "env " + name + " " + (value ? hex(*value) : "unset") + "\n";
            start = end + 1;
        }
    }
    if (auto name = env("CHILD_COUNT_ENV")) record += "count " + *name + " " + std::to_string(count_env(*name)) + "\n";
    if (env("CHILD_STDIN")) {
        std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        record += "stdin " + hex(in) + "\n";
    }
    if (auto file = env("CHILD_RECORD")) {
        std::ofstream(*file, std::ios::binary) << record;
    } else {
        std::fwrite(record.data(), 1, record.size(), stdout);
    }

    const std::string out_bytes(static_cast<std::size_t>(number("CHILD_OUT_BYTES")), 'o');
    const std::string err_bytes(static_cast<std::size_t>(number("CHILD_ERR_BYTES")), 'e');
    // All of one stream, then all of the other: a parent that read them one
    // after the other would stall the child on a full pipe.
    if (auto text = env("CHILD_OUT_TEXT")) std::fwrite(text->data(), 1, text->size(), stdout);
    std::fwrite(out_bytes.data(), 1, out_bytes.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err_bytes.data(), 1, err_bytes.size(), stderr);
    std::fflush(stderr);

    if (long ms = number("CHILD_SLEEP_MS")) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (env("CHILD_PRINT_END")) {
        // The wall clock at the end, for a parent to tell how soon it saw it.
        auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        std::printf("end %lld\n", static_cast<long long>(now.count()));
        std::fflush(stdout);
    }
#ifdef _WIN32
    if (env("CHILD_CRASH")) ExitProcess(0xC0000005u);
#else
    if (long sig = number("CHILD_SIGNAL")) std::raise(static_cast<int>(sig));
#endif
    return static_cast<int>(number("CHILD_EXIT"));
}
