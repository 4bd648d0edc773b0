#ifndef _WIN32

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/os.hpp"
#include "platform/platform.hpp"

namespace ostrel::platform {

namespace {

IoError from_errno(int code) {
    char buf[256];
    // GNU strerror_r may return a static text instead of filling buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* msg = strerror_r(code, buf, sizeof buf);
#else
    const char* msg = strerror_r(code, buf, sizeof buf) == 0 ? buf : "Unknown error";
#endif
    return IoError{code, msg};
}

IoError last_error() { return from_errno(errno); }

// Writes all of `data` to `fd`, retrying short writes and interruptions.
bool write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so that a failing close (a full disk on some systems) is seen.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace

// ---- process ----

void init_process() { ::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
    return out;
}

std::optional<std::string> executable_path() {
    std::string buf(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

// ---- files ----

IoResult<FileReader> FileReader::open(const std::string& path) {
    // Judge the kind before opening: opening a named pipe waits for a writer,
    // and opening some devices acts on them.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return err(last_error());
    if (!S_ISREG(st.st_mode)) return err(not_regular_file_error());
    // Non-blocking in case the entry was replaced in between; it changes
    // nothing for a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return err(last_error());
    FileReader reader(fd);
    if (::fstat(fd, &st) != 0) return err(last_error());
    if (!S_ISREG(st.st_mode)) return err(not_regular_file_error());
    return reader;
}

IoResult<std::uint64_t> FileReader::size() const {
    struct stat st;
    if (::fstat(static_cast<int>(handle_), &st) != 0) return err(last_error());
    return static_cast<std::uint64_t>(st.st_size);
}

void FileReader::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

IoResult<std::size_t> FileReader::read(std::span<std::uint8_t> buffer) {
    for (;;) {
        ssize_t n = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return err(last_error());
    }
}

IoResult<void> write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return err(last_error());
    if (!write_all(fd.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        return err(last_error());
    if (!fd.close()) return err(last_error());
    return {};
}

IoResult<Metadata> metadata(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return err(last_error());
    Metadata m;
    m.kind = S_ISREG(st.st_mode)   ? FileKind::File
             : S_ISDIR(st.st_mode) ? FileKind::Directory
                                   : FileKind::Other;
    m.size = static_cast<std::uint64_t>(st.st_size);
    m.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return m;
}

IoResult<std::vector<std::string>> list_dir(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return err(last_error());
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) break;
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    int code = errno;
    ::closedir(dir);
    if (code != 0) return err(from_errno(code));
    return names;
}

IoResult<std::string> canonicalize(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return err(last_error());
    std::string out(r);
    ::free(r);
    return out;
}

namespace os {
IoResult<void> make_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0) return err(last_error());
    return {};
}

bool is_exists_error(const IoError& error) { return error.code == EEXIST; }

bool is_missing_parent_error(const IoError& error) { return error.code == ENOENT; }
}  // namespace os

// ---- console ----

namespace os {
IoResult<void> write_stdout(std::string_view text) {
    if (!write_all(STDOUT_FILENO, text.data(), text.size())) return err(last_error());
    return {};
}

bool is_closed_pipe(const IoError& error) { return error.code == EPIPE; }

void exit_now(int code) { ::_exit(code); }
}  // namespace os

void write_stderr(std::string_view text) {
    // A failed message cannot be reported anywhere else.
    (void)write_all(STDERR_FILENO, text.data(), text.size());
}

std::optional<std::size_t> peak_memory() {
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // Linux counts KiB
}

}  // namespace ostrel::platform

#endif
