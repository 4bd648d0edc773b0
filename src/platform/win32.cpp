#ifdef _WIN32

#include <windows.h>
#include <psapi.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <algorithm>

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
    return m;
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
