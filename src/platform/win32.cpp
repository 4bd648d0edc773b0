#ifdef _WIN32

#include <windows.h>
#include <psapi.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/os.hpp"
#include "platform/platform.hpp"

namespace ostrel::platform {

// ---- UTF-16 and UTF-8 ----

namespace {

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void append_utf16(std::wstring& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    }
}

}  // namespace

std::string from_wide(std::wstring_view w) {
    std::string out;
    out.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        char32_t c = w[i];
        if (is_high_surrogate(c) && i + 1 < w.size() && is_low_surrogate(w[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(w[i + 1]) - 0xDC00);
            ++i;
        }
        append_utf8(out, c);
    }
    return out;
}

std::wstring to_wide(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
        if (byte(pos) == 0xED && pos + 2 < s.size() && byte(pos + 1) >= 0xA0 && byte(pos + 1) <= 0xBF &&
            (byte(pos + 2) & 0xC0) == 0x80) {
            out += static_cast<wchar_t>(0xD000 | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F));
            pos += 3;
            continue;
        }
        auto c = next_code_point(s, pos);
        append_utf16(out, c ? *c : 0xFFFD);
    }
    return out;
}

// ---- errors ----

namespace {

// The system's message on one line: Windows ends its messages with a line
// break and words some of them over several lines.
std::string one_line(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = trim_white_space(text.substr(0, end));
        if (!line.empty()) {
            if (!out.empty()) out += ' ';
            out += line;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

IoError from_code(DWORD code) {
    wchar_t* buf = nullptr;
    DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string message = n > 0 ? one_line(from_wide(std::wstring_view(buf, n))) : std::string();
    if (buf) ::LocalFree(buf);
    if (message.empty()) message = "Unknown error";
    return IoError{static_cast<int>(code), std::move(message)};
}

IoError last_error() { return from_code(::GetLastError()); }

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) ::CloseHandle(h_);
    }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    // Closes now, so that a failing close is seen.
    bool close() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(h) != 0;
    }

private:
    HANDLE h_;
};

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file or folder only to ask about it. Links and junctions are
// followed (no FILE_FLAG_OPEN_REPARSE_POINT); backup semantics lets a folder
// be opened at all.
HANDLE open_for_query(const std::string& path) {
    return ::CreateFileW(to_wide(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr);
}

// Writes all of `data`: as UTF-16 to a console, which would read bytes in its
// own code page, and as the bytes themselves to anything else.
bool write_all(HANDLE h, std::string_view data) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    DWORD mode;
    if (::GetConsoleMode(h, &mode)) {
        std::wstring w = to_wide(data);
        std::wstring_view rest = w;
        while (!rest.empty()) {
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
            DWORD written = 0;
            if (!::WriteConsoleW(h, rest.data(), chunk, &written, nullptr) || written == 0) return false;
            rest.remove_prefix(written);
        }
        return true;
    }
    while (!data.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0) return false;
        data.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool is_not_found(const IoError& error) {
    return error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND;
}

// ---- process ----

void init_process() {
    // Our own writes go straight to the handles; nothing written through the
    // C library may turn "\n" into "\r\n" either. A program without a
    // console has no descriptors to set.
    if (::_fileno(stdout) >= 0) ::_setmode(::_fileno(stdout), _O_BINARY);
    if (::_fileno(stderr) >= 0) ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::vector<std::string> arguments(int argc, wchar_t** argv) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) out.push_back(from_wide(argv[i]));
    return out;
}

std::optional<std::string> executable_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            return from_wide(buf);
        }
        if (buf.size() >= 32768) return std::nullopt;  // longer than any path Windows has
        buf.resize(buf.size() * 2);
    }
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

std::size_t processors() {
    DWORD_PTR mine = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &mine, &system) && mine) {
        std::size_t n = 0;
        for (; mine; mine &= mine - 1) ++n;
        return n;
    }
    return ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
}

namespace {

// Valid UTF-16: every surrogate in a pair.
bool is_utf16(std::wstring_view w) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (is_low_surrogate(w[i])) return false;
        if (is_high_surrogate(w[i])) {
            if (i + 1 >= w.size() || !is_low_surrogate(w[i + 1])) return false;
            ++i;
        }
    }
    return true;
}

std::optional<std::wstring> wide_env_var(const wchar_t* name) {
    std::wstring buf(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        DWORD n = ::GetEnvironmentVariableW(name, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();  // set, and empty
        }
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(n);  // n is the size needed, with the terminator
    }
}

}  // namespace

std::optional<std::string> env_var(const std::string& name) {
    auto value = wide_env_var(to_wide(name).c_str());
    if (!value || !is_utf16(*value)) return std::nullopt;
    return from_wide(*value);
}

IoResult<std::string> absolute(const std::string& p) {
    if (p.empty()) return err(from_code(ERROR_INVALID_NAME));
    std::wstring wide = to_wide(p);
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        if (n == 0) return err(last_error());
        if (n < buf.size()) {
            buf.resize(n);
            return from_wide(buf);
        }
        buf.resize(n);
    }
}

// ---- child processes ----

namespace {

bool same_name(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// One argument as the Microsoft C runtime (and CommandLineToArgvW) reads
// it back: quoted when it is empty or holds blanks or quotes; a run of
// backslashes is doubled before a quote and before the closing quote.
std::wstring quote_argument(std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(arg);
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring system_folder() {
    wchar_t buf[MAX_PATH];
    UINT n = ::GetSystemDirectoryW(buf, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buf, n) : std::wstring(L"C:\\Windows\\System32");
}

bool is_file(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The program to start. A bare name is looked for in the folders of PATH
// only: the system's own search would try the current folder and the
// program's folder first, and run whatever lies there under that name.
IoResult<std::wstring> resolve_program(const std::string& program) {
    std::wstring name = to_wide(program);
    if (same_name(name, L"cmd") || same_name(name, L"cmd.exe")) return system_folder() + L"\\cmd.exe";
    if (name.find_first_of(L"\\/:") != std::wstring::npos) {
        auto full = absolute(program);
        if (!full) return err(std::move(full).error());
        // The system assumes no extension for a path (CC=C:\tools\clang).
        std::wstring path = to_wide(*full);
        if (!is_file(path) && is_file(path + L".exe")) path += L".exe";
        return path;
    }
    if (name.size() < 4 || !same_name(std::wstring_view(name).substr(name.size() - 4), L".exe")) name += L".exe";
    const std::wstring list = wide_env_var(L"PATH").value_or(std::wstring());
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring folder = list.substr(start, end - start);
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (!folder.empty()) {
            if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
            if (is_file(folder + name)) return folder + name;
        }
        start = end + 1;
    }
    return err(from_code(ERROR_FILE_NOT_FOUND));
}

// The parent's environment with the overlay merged in by name without
// regard to case, sorted as the system keeps it; a UTF-16 block.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overlay) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += ::wcslen(e) + 1) entries.emplace_back(e);
        ::FreeEnvironmentStringsW(block);
    }
    // The name ends at the first '=' after the first character: the hidden
    // per-drive entries ("=C:=C:\dir") begin with one.
    auto name_of = [](std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); };
    for (const auto& [name, value] : overlay) {
        std::wstring wname = to_wide(name);
        std::erase_if(entries, [&](const std::wstring& e) { return same_name(name_of(e), wname); });
        entries.push_back(wname + L"=" + to_wide(value));
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const std::wstring& a, const std::wstring& b) {
        std::wstring_view x = name_of(a), y = name_of(b);
        return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()),
                                      TRUE) == CSTR_LESS_THAN;
    });
    std::wstring out;
    for (const std::wstring& e : entries) {
        out += e;
        out += L'\0';
    }
    if (entries.empty()) out += L'\0';
    out += L'\0';
    return out;
}

// Handles that are marked inheritable only inside this lock and closed in
// the parent before it ends, so a child started by another thread can never
// take them, even where the system would pass every inheritable handle.
std::mutex& start_lock() {
    static std::mutex lock;
    return lock;
}

struct ReadJob {
    HANDLE pipe;
    std::string* sink;
    std::uint64_t limit;             // 0: none
    HANDLE process;                  // ended when the limit is passed
    std::atomic<bool>* cut;
    std::uint64_t* counted;          // when set, the bytes are counted there, not kept
};

DWORD WINAPI read_all(void* arg) {
    auto* job = static_cast<ReadJob*>(arg);
    char buf[65536];
    DWORD n = 0;
    while (::ReadFile(job->pipe, buf, sizeof buf, &n, nullptr) && n > 0) {
        const std::uint64_t have = job->counted ? *job->counted : job->sink->size();
        if (job->limit > 0 && have + n > job->limit) {
            if (job->counted) *job->counted = job->limit;
            else job->sink->append(buf, static_cast<std::size_t>(job->limit - have));
            job->cut->store(true);
            ::TerminateProcess(job->process, 1);
            break;
        }
        if (job->counted) *job->counted += n;
        else job->sink->append(buf, n);
    }
    return 0;
}

}  // namespace

IoResult<Finished> run(const Command& command) {
    auto program = resolve_program(command.program);
    if (!program) return err(std::move(program).error());
    std::wstring line = L"\"" + *program + L"\"";
    if (command.raw_args) {
        line += L" " + to_wide(*command.raw_args);
    } else {
        for (const std::string& arg : command.args) line += L" " + quote_argument(to_wide(arg));
    }
    std::wstring env;
    if (!command.env.empty()) env = environment_block(command.env);
    std::wstring dir = command.dir ? to_wide(*command.dir) : std::wstring();

    // The child's three handles; the parent keeps the reading ends.
    HANDLE child[3] = {nullptr, nullptr, nullptr};
    HANDLE out_read = nullptr, err_read = nullptr;
    auto close = [](HANDLE& h) {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        h = nullptr;
    };
    auto close_all = [&] {
        for (HANDLE& h : child) close(h);
        close(out_read);
        close(err_read);
    };
    if (command.inherit_stdio) {
        const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && command.tee_stdout) continue;
            HANDLE h = ::GetStdHandle(ids[i]);
            if (h && h != INVALID_HANDLE_VALUE &&
                !::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &child[i], 0, FALSE,
                                   DUPLICATE_SAME_ACCESS))
                child[i] = nullptr;
        }
        if (command.tee_stdout) {
            if (!::CreatePipe(&out_read, &child[1], nullptr, 0)) {
                IoError e = last_error();
                close_all();
                return err(std::move(e));
            }
            flush_stdout();  // what we wrote before comes first
        }
    } else {
        child[0] = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 0, nullptr);
        if (child[0] == INVALID_HANDLE_VALUE || !::CreatePipe(&out_read, &child[1], nullptr, 0) ||
            !::CreatePipe(&err_read, &child[2], nullptr, 0)) {
            IoError e = last_error();
            if (child[0] == INVALID_HANDLE_VALUE) child[0] = nullptr;
            close_all();
            return err(std::move(e));
        }
    }

    // Only the child's own handles are inherited.
    std::vector<HANDLE> inherited;
    for (HANDLE h : child)
        if (h) inherited.push_back(h);
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<std::uint8_t> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    bool have_list = ::InitializeProcThreadAttributeList(list, 1, 0, &size) != 0;
    if (have_list && !inherited.empty())
        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                    inherited.size() * sizeof(HANDLE), nullptr, nullptr);

    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = child[0];
    info.StartupInfo.hStdOutput = child[1];
    info.StartupInfo.hStdError = child[2];
    if (have_list) info.lpAttributeList = list;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0);
    // A captured child needs no console window of its own, and neither does
    // the game of a process without a console (the GUI build): its output
    // comes through us. From a console the game shares it.
    if (!command.inherit_stdio || !::GetConsoleWindow()) flags |= CREATE_NO_WINDOW;

    PROCESS_INFORMATION process{};
    BOOL started;
    DWORD start_error = 0;
    {
        std::lock_guard<std::mutex> held(start_lock());
        for (HANDLE h : inherited) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        started = ::CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, !inherited.empty(), flags,
                                   env.empty() ? nullptr : env.data(), dir.empty() ? nullptr : dir.c_str(),
                                   &info.StartupInfo, &process);
        if (!started) start_error = ::GetLastError();
        for (HANDLE& h : child) close(h);
    }
    if (have_list) ::DeleteProcThreadAttributeList(list);
    if (!started) {
        close_all();
        return err(from_code(start_error));
    }
    ::CloseHandle(process.hThread);

    Finished done;
    std::atomic<bool> cut{false};
    if (command.inherit_stdio && command.tee_stdout) {
        // On to our output as it comes (dropped when we have none), the
        // tail kept.
        char buf[65536];
        DWORD n = 0;
        while (::ReadFile(out_read, buf, sizeof buf, &n, nullptr) && n > 0) {
            const std::string_view piece(buf, n);
            (void)os::write_stdout(piece);
            keep_tail(done.out, piece);
        }
    } else if (!command.inherit_stdio) {
        // Each stream on a thread of its own, so both drain as the child
        // writes while this one keeps the time.
        ReadJob jobs[2] = {{err_read, &done.err, command.max_output, process.hProcess, &cut, nullptr},
                           {out_read, &done.out, command.max_output, process.hProcess, &cut,
                            command.count_stdout ? &done.out_size : nullptr}};
        HANDLE readers[2] = {nullptr, nullptr};
        for (int i = 0; i < 2; ++i) {
            readers[i] = ::CreateThread(nullptr, 0, read_all, &jobs[i], 0, nullptr);
            if (!readers[i]) read_all(&jobs[i]);  // in turn, then; the time is kept only after
        }
        const DWORD limit = command.time_limit > 0 ? static_cast<DWORD>(command.time_limit) * 1000 : INFINITE;
        if (::WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
            done.timed_out = true;
            ::TerminateProcess(process.hProcess, 1);
        }
        for (HANDLE& reader : readers) {
            if (!reader) continue;
            ::WaitForSingleObject(reader, INFINITE);
            ::CloseHandle(reader);
        }
    }
    done.output_cut = cut.load();
    close_all();
    DWORD code = 0;
    bool waited = ::WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                  ::GetExitCodeProcess(process.hProcess, &code);
    IoError wait_error = waited ? IoError{} : last_error();
    ::CloseHandle(process.hProcess);
    if (!waited) return err(std::move(wait_error));
    done.code = static_cast<std::int32_t>(code);
    return done;
}

std::optional<AbnormalEnd> abnormal_end(const Finished& done) {
    // An exception that ended the process leaves its NTSTATUS, of error
    // severity, as the exit code; Ctrl+C leaves one too.
    const auto code = static_cast<std::uint32_t>(done.code);
    if (code >> 28 != 0xC || code == 0xC000013Au) return std::nullopt;
    static constexpr std::pair<std::uint32_t, const char*> NAMES[] = {
        {0xC0000005u, "an access violation"},
        {0xC000001Du, "an illegal instruction"},
        {0xC0000094u, "an integer division by zero"},
        {0xC00000FDu, "a stack overflow"},
        {0xC0000135u, "a DLL it needs was not found"},
        {0xC0000139u, "a function it needs is missing from a DLL"},
        {0xC000007Bu, "a DLL it needs is not for this system"},
        {0xC0000374u, "a corrupted heap"},
        {0xC0000409u, "a failed check of its own"},
    };
    for (const auto& [number, what] : NAMES)
        if (number == code) return AbnormalEnd{fmt::format("exception 0x{:08X}, {}", code, what)};
    return AbnormalEnd{fmt::format("exception 0x{:08X}", code)};
}

IoResult<void> start_process(const std::string& program) {
    std::wstring wide = to_wide(program);
    std::wstring line = quote_argument(wide);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(wide.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return err(last_error());
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return {};
}

// ---- threads ----

namespace {
struct ThreadState {
    HANDLE thread = nullptr;
    std::function<void()> body;
};

DWORD WINAPI thread_main(void* arg) {
    static_cast<ThreadState*>(arg)->body();
    return 0;
}
}  // namespace

IoResult<Thread> Thread::start(std::function<void()> body) {
    auto* state = new ThreadState{nullptr, std::move(body)};
    state->thread = ::CreateThread(nullptr, 0, thread_main, state, 0, nullptr);
    if (!state->thread) {
        IoError e = last_error();
        delete state;
        return err(std::move(e));
    }
    Thread t;
    t.handle_ = state;
    return t;
}

namespace {
DWORD WINAPI detached_main(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return 0;
}
}  // namespace

IoResult<void> start_detached(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    HANDLE thread = ::CreateThread(nullptr, 0, detached_main, owned.get(), 0, nullptr);
    if (!thread) return err(last_error());
    owned.release();
    ::CloseHandle(thread);
    return {};
}

void Thread::join() {
    if (!handle_) return;
    auto* state = static_cast<ThreadState*>(handle_);
    ::WaitForSingleObject(state->thread, INFINITE);
    ::CloseHandle(state->thread);
    delete state;
    handle_ = nullptr;
}

// ---- files ----

IoResult<FileReader> FileReader::open(const std::string& path) {
    // Judge the kind by the name first: a folder is not opened at all. Opening
    // without backup semantics then refuses folders that appear in between,
    // and the handle's type tells pipes and devices (NUL, CON, COM1) apart.
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    std::wstring wide = to_wide(path);
    if (::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &attributes) &&
        (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return err(not_regular_file_error());
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) return err(last_error());
    FileReader reader(reinterpret_cast<std::intptr_t>(h));
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(h) != FILE_TYPE_DISK) return err(not_regular_file_error());
    if (!::GetFileInformationByHandle(h, &info)) return err(last_error());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return err(not_regular_file_error());
    return reader;
}

IoResult<std::uint64_t> FileReader::size() const {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return err(last_error());
    return static_cast<std::uint64_t>(size.QuadPart);
}

void FileReader::close() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

IoResult<std::size_t> FileReader::read(std::span<std::uint8_t> buffer) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer.data(), want, &n, nullptr)) return err(last_error());
    return static_cast<std::size_t>(n);
}

IoResult<void> write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    Handle h(::CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return err(last_error());
    if (!write_all(h.get(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return err(last_error());
    if (!h.close()) return err(last_error());
    return {};
}

IoResult<void> write_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    // CREATE_NEW fails on any name that exists; the reparse flag keeps a
    // link at the name from being followed even so.
    const std::wstring wide = to_wide(path);
    Handle h(::CreateFileW(wide.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) return err(last_error());
    if (!write_all(h.get(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) ||
        !h.close()) {
        IoError failed = last_error();
        ::DeleteFileW(wide.c_str());
        return err(std::move(failed));
    }
    return {};
}

IoResult<Metadata> metadata(const std::string& path) {
    Handle h(open_for_query(path));
    if (!h.valid()) return err(last_error());
    Metadata m;
    if (::GetFileType(h.get()) != FILE_TYPE_DISK) return m;  // a device such as NUL or CON
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h.get(), &info)) return err(last_error());
    m.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::File;
    m.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    m.id = FileId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    m.links = info.nNumberOfLinks;
    return m;
}

IoResult<bool> is_link(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return err(last_error());
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

IoResult<void> remove_file(const std::string& path) {
    std::wstring wide = to_wide(path);
    if (::DeleteFileW(wide.c_str())) return {};
    DWORD code = ::GetLastError();
    // A read-only file is removed all the same, as rm -f would.
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) &&
        ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) && ::DeleteFileW(wide.c_str()))
        return {};
    return err(from_code(code));
}

IoResult<void> remove_tree(const std::string& path) {
    std::wstring wide = to_wide(path);
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return err(last_error());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return remove_file(path);
    // A link or junction to a folder is removed as itself, never entered.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        auto names = list_dir(path);
        if (!names) return err(std::move(names).error());
        for (const std::string& name : *names)
            if (auto removed = remove_tree(path::join(path, name)); !removed) return removed;
    }
    if (!::RemoveDirectoryW(wide.c_str())) return err(last_error());
    return {};
}

IoResult<void> remove_dir(const std::string& path) {
    const std::wstring wide = to_wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return remove_file(path);
    if (!::RemoveDirectoryW(wide.c_str())) return err(last_error());
    return {};
}

std::optional<std::string> home_dir() { return std::nullopt; }

std::optional<std::string> user_temp_dir() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0 || n > MAX_PATH + 1) return std::nullopt;
    return from_wide(std::wstring_view(buffer, n));
}

bool attach_console() {
    if (!::GetConsoleWindow() && !::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    const struct {
        DWORD which;
        const wchar_t* device;
        DWORD access;
    } handles[] = {{STD_INPUT_HANDLE, L"CONIN$", GENERIC_READ},
                   {STD_OUTPUT_HANDLE, L"CONOUT$", GENERIC_WRITE},
                   {STD_ERROR_HANDLE, L"CONOUT$", GENERIC_WRITE}};
    for (const auto& h : handles) {
        HANDLE current = ::GetStdHandle(h.which);
        if (current && current != INVALID_HANDLE_VALUE) continue;
        HANDLE opened = ::CreateFileW(h.device, h.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
        if (opened != INVALID_HANDLE_VALUE) ::SetStdHandle(h.which, opened);
    }
    return true;
}

IoResult<void> rename(const std::string& from, const std::string& to) {
    if (!::MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return err(last_error());
    return {};
}

namespace {

// The volume and index of an open file; none when the system does not say.
std::optional<FileId> handle_id(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

// A link at the name is opened as itself, never followed. A lock file
// removed (by clean) while this waited is no lock: the one now at the name
// is taken instead.
IoResult<std::optional<FileLock>> FileLock::acquire(const std::string& path, bool wait) {
    const std::wstring wide = to_wide(path);
    for (;;) {
        HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return err(last_error());
        FileLock held(reinterpret_cast<std::intptr_t>(h));
        BY_HANDLE_FILE_INFORMATION info;
        if (::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return err(from_code(ERROR_CANT_RESOLVE_FILENAME));
        OVERLAPPED at{};
        DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
        if (!::LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &at)) {
            if (!wait && ::GetLastError() == ERROR_LOCK_VIOLATION) return std::optional<FileLock>();
            return err(last_error());
        }
        Handle named(::CreateFileW(wide.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (named.valid() && handle_id(named.get()) == handle_id(h)) return std::optional<FileLock>(std::move(held));
        if (!named.valid() && ::GetLastError() != ERROR_FILE_NOT_FOUND) return std::optional<FileLock>(std::move(held));
    }
}

FileLock::~FileLock() {
    // Closing the handle releases the lock.
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

IoResult<std::vector<std::string>> list_dir(const std::string& path) {
    // An empty path names no folder (on Windows it would read as the root).
    if (path.empty()) return err(from_code(ERROR_PATH_NOT_FOUND));
    std::wstring pattern = to_wide(path);
    wchar_t last = pattern.back();
    if (last != L'\\' && last != L'/' && last != L':') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD code = ::GetLastError();
        // Nothing matched: an empty folder that has not even "." (a root).
        if (code == ERROR_FILE_NOT_FOUND) {
            auto m = metadata(path);
            if (m && m->kind == FileKind::Directory) return std::vector<std::string>();
        }
        return err(from_code(code));
    }
    std::vector<std::string> names;
    do {
        std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(from_wide(name));
    } while (::FindNextFileW(find, &found));
    DWORD code = ::GetLastError();
    ::FindClose(find);
    if (code != ERROR_NO_MORE_FILES) return err(from_code(code));
    return names;
}

IoResult<std::string> canonicalize(const std::string& path) {
    Handle h(open_for_query(path));
    if (!h.valid()) return err(last_error());
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return err(last_error());
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n);  // n is the size needed, with the terminator
    }
    // The system answers in the verbatim form (\\?\C:\dir, \\?\UNC\server\share).
    // Paths short enough for every API get their usual form back.
    std::wstring_view p = buf;
    if (p.size() < MAX_PATH) {
        if (p.starts_with(L"\\\\?\\UNC\\")) return from_wide(L"\\\\" + std::wstring(p.substr(8)));
        if (p.starts_with(L"\\\\?\\") && p.size() >= 6 && p[5] == L':') return from_wide(p.substr(4));
    }
    return from_wide(p);
}

namespace os {
IoResult<void> make_dir(const std::string& path) {
    if (!::CreateDirectoryW(to_wide(path).c_str(), nullptr)) return err(last_error());
    return {};
}

bool is_exists_error(const IoError& error) {
    return error.code == ERROR_ALREADY_EXISTS || error.code == ERROR_FILE_EXISTS;
}

bool is_missing_parent_error(const IoError& error) { return error.code == ERROR_PATH_NOT_FOUND; }
}  // namespace os

// ---- console ----

namespace os {
IoResult<void> write_stdout(std::string_view text) {
    if (!write_all(::GetStdHandle(STD_OUTPUT_HANDLE), text)) return err(last_error());
    return {};
}

// A pipe whose reader has closed its end refuses writes with one of these
// (the last is wine's).
bool is_closed_pipe(const IoError& error) {
    return error.code == ERROR_NO_DATA || error.code == ERROR_BROKEN_PIPE || error.code == ERROR_PIPE_NOT_CONNECTED;
}

void exit_now(int code) { ::ExitProcess(static_cast<UINT>(code)); }
}  // namespace os

void write_stderr(std::string_view text) {
    // A failed message cannot be reported anywhere else.
    (void)write_all(::GetStdHandle(STD_ERROR_HANDLE), text);
}

IoResult<std::string> read_stdin_line() {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return std::string();
    DWORD mode;
    if (::GetConsoleMode(in, &mode)) {
        // The console gives the line as typed, in UTF-16, once Enter is pressed.
        std::wstring line;
        for (;;) {
            wchar_t c;
            DWORD n = 0;
            if (!::ReadConsoleW(in, &c, 1, &n, nullptr)) return err(last_error());
            if (n == 0) return from_wide(line);
            line += c;
            if (c == L'\n') return from_wide(line);
        }
    }
    std::string line;
    for (;;) {
        char c;
        DWORD n = 0;
        if (!::ReadFile(in, &c, 1, &n, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) return line;  // the writer has gone: the end
            return err(last_error());
        }
        if (n == 0) return line;
        line += c;
        if (c == '\n') return line;
    }
}

// ---- process ----

std::optional<std::size_t> peak_memory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    // The kernel32 form needs no psapi library.
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return std::nullopt;
    return static_cast<std::size_t>(counters.PeakWorkingSetSize);
}

}  // namespace ostrel::platform

#endif
