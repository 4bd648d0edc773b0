#ifndef _WIN32

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>

#include "common/paths.hpp"
#include "common/text.hpp"

extern char** environ;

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

bool is_not_found(const IoError& error) { return error.code == ENOENT; }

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

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::size_t processors() {
#ifdef __linux__
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::optional<std::string> env_var(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    if (!value || !is_utf8(value)) return std::nullopt;
    return std::string(value);
}

namespace {
IoResult<std::string> current_dir() {
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) {
            buf.resize(::strlen(buf.c_str()));
            return buf;
        }
        if (errno != ERANGE) return err(last_error());
        buf.resize(buf.size() * 2);
    }
}
}  // namespace

IoResult<std::string> absolute(const std::string& p) {
    if (p.empty()) return err(from_errno(ENOENT));
    if (path::is_absolute(p)) return p;
    auto cwd = current_dir();
    if (!cwd) return err(std::move(cwd).error());
    return path::join(*cwd, p);
}

// ---- child processes ----

namespace {

// The parent's environment with the overlay's names replaced.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& overlay) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = std::any_of(overlay.begin(), overlay.end(), [&](const auto& kv) { return kv.first == name; });
        if (!replaced) out.emplace_back(entry);
    }
    for (const auto& [name, value] : overlay) out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Reads both pipes as their data comes, until both are closed, or until the
// child passes a limit of the command: then it is killed and reading stops.
IoResult<void> drain(int out_fd, int err_fd, pid_t pid, const Command& command, Finished& done) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&done.out, &done.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.time_limit);
    char buf[65536];
    int open = 2;
    while (open > 0) {
        int wait = -1;
        if (command.time_limit > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                done.timed_out = true;
                ::kill(pid, SIGKILL);
                return {};
            }
            wait = static_cast<int>(std::min<std::int64_t>(left.count() + 1, 60'000));
        }
        const int ready = ::poll(fds, 2, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return err(last_error());
        }
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fds[i].fd = -1;  // poll passes over negative descriptors
                --open;
                continue;
            }
            std::size_t take = static_cast<std::size_t>(n);
            const bool counted = i == 0 && command.count_stdout;
            const std::uint64_t have = counted ? done.out_size : sinks[i]->size();
            if (command.max_output > 0 && have + take > command.max_output) {
                if (counted) done.out_size = command.max_output;
                else sinks[i]->append(buf, static_cast<std::size_t>(command.max_output - have));
                done.output_cut = true;
                ::kill(pid, SIGKILL);
                return {};
            }
            if (counted) done.out_size += take;
            else sinks[i]->append(buf, take);
        }
    }
    return {};
}

// Passes a child's output on to ours as it comes, keeping its tail. A
// reader of ours that has gone loses the rest; the child still runs on.
IoResult<void> pass_through(int fd, std::string& kept) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err(last_error());
        if (n == 0) return {};
        const std::string_view piece(buf, static_cast<std::size_t>(n));
        (void)os::write_stdout(piece);
        keep_tail(kept, piece);
    }
}

// The child that the interrupts of this process go to while it runs (0:
// none), and the last interrupt that came, for a child not started yet.
std::atomic<pid_t> interrupted_child{0};
std::atomic<int> last_interrupt{0};

extern "C" void pass_interrupt(int sig) {
    const int saved = errno;
    last_interrupt.store(sig);
    if (const pid_t child = interrupted_child.load(); child > 0) ::kill(child, sig);
    errno = saved;
}

// While it lives, SIGINT and SIGTERM go to the child instead of ending this
// process. A signal that comes before the child is known is passed on once
// it is (the child may get one twice; it takes that as one request).
class InterruptsPassedOn {
public:
    explicit InterruptsPassedOn(bool on) {
        if (!on) return;
        last_interrupt.store(0);
        for (std::size_t i = 0; i < std::size(SIGNALS); ++i) {
            if (::sigaction(SIGNALS[i], nullptr, &old_[i]) != 0 || old_[i].sa_handler == SIG_IGN) continue;
            struct sigaction pass {};
            pass.sa_handler = pass_interrupt;
            sigemptyset(&pass.sa_mask);
            pass.sa_flags = SA_RESTART;
            installed_[i] = ::sigaction(SIGNALS[i], &pass, nullptr) == 0;
        }
    }
    void started(pid_t child) {
        interrupted_child.store(child);
        if (const int sig = last_interrupt.exchange(0); sig != 0 && any()) ::kill(child, sig);
    }
    ~InterruptsPassedOn() {
        interrupted_child.store(0);
        for (std::size_t i = 0; i < std::size(SIGNALS); ++i)
            if (installed_[i]) ::sigaction(SIGNALS[i], &old_[i], nullptr);
        last_interrupt.store(0);
    }
    InterruptsPassedOn(const InterruptsPassedOn&) = delete;
    InterruptsPassedOn& operator=(const InterruptsPassedOn&) = delete;

private:
    static constexpr int SIGNALS[] = {SIGINT, SIGTERM};
    bool any() const { return installed_[0] || installed_[1]; }
    struct sigaction old_[2] = {};
    bool installed_[2] = {};
};

// Owns the spawn attributes and file actions for the length of one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
    }
};

// What a child starts with: its program, arguments and environment, the
// descriptors that become its 0, 1 and 2 (-1: ours), its working folder.
struct ChildStart {
    const char* program;
    char* const* argv;
    char* const* envp;
    int std_fds[3] = {-1, -1, -1};
    const char* dir = nullptr;
};

IoResult<pid_t> spawn_child(const ChildStart& start) {
    SpawnSetup setup;
    // The parent ignores SIGPIPE; its children get the usual handling back.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    ::posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    ::posix_spawnattr_setsigmask(&setup.attr, &empty);
    ::posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    for (int fd = 0; fd < 3; ++fd)
        if (start.std_fds[fd] >= 0) ::posix_spawn_file_actions_adddup2(&setup.actions, start.std_fds[fd], fd);
    if (start.dir) ::posix_spawn_file_actions_addchdir_np(&setup.actions, start.dir);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, start.program, &setup.actions, &setup.attr, start.argv, start.envp);
    if (started != 0) return err(from_errno(started));
    return pid;
}

#ifdef __linux__
// A start that failed in the child: its errno goes to the parent.
[[noreturn]] void child_failed(int report) {
    const int code = errno;
    (void)!::write(report, &code, sizeof code);
    ::_exit(127);
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void exec_child(const ChildStart& start, pid_t parent, int report) {
    for (int fd = 0; fd < 3; ++fd) {
        const int from = start.std_fds[fd];
        if (from < 0) continue;
        // dup2 onto itself would keep close-on-exec.
        if (from == fd ? ::fcntl(fd, F_SETFD, 0) != 0 : ::dup2(from, fd) < 0) child_failed(report);
    }
    if (start.dir && ::chdir(start.dir) != 0) child_failed(report);
    // Our handlers mean nothing to the child (exec drops them, and till then
    // a signal must not run them here); what is ignored stays ignored, as
    // exec keeps it, but SIGPIPE, which only this program ignores.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction had {};
        if (::sigaction(sig, nullptr, &had) == 0 && (had.sa_handler != SIG_IGN || sig == SIGPIPE))
            ::signal(sig, SIG_DFL);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Gone already: the signal would never come.
    if (::getppid() != parent) ::_exit(128 + SIGTERM);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvpe(start.program, start.argv, start.envp);
    child_failed(report);
}

// Starts a child that gets SIGTERM when this process dies, however it dies
// (SIGKILL, the out-of-memory killer): fork and exec, as a spawn cannot ask
// for that. The signal comes when the starting thread ends, and run() waits
// for the child on that thread. Signals stay blocked across the fork, so
// none runs a handler of ours in the child.
IoResult<pid_t> fork_child(const ChildStart& start) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return err(last_error());
    const pid_t parent = ::getpid();
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(start, parent, report[1]);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return err(from_errno(fork_error));
    }
    // The pipe closes at the exec; an errno on it is a start that failed.
    int code = 0;
    ssize_t n;
    while ((n = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    if (n != static_cast<ssize_t>(sizeof code)) return pid;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    return err(from_errno(code));
}
#endif

}  // namespace

IoResult<Finished> run(const Command& command) {
    if (command.raw_args) return err(from_errno(EINVAL));
    // A relative path to a program means one from here, also when the child
    // starts in a folder of its own.
    std::string program = command.program;
    if (program.find('/') != std::string::npos) {
        auto full = absolute(program);
        if (full) program = std::move(*full);
    }
    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<std::string> env_texts;
    std::vector<char*> envp;
    if (!command.env.empty()) {
        env_texts = child_environment(command.env);
        envp = pointers(env_texts);
    }

    ChildStart start{program.c_str(), argv.data(), command.env.empty() ? environ : envp.data()};
    if (command.dir) start.dir = command.dir->c_str();

    // Every descriptor is made close-on-exec, so a child started meanwhile
    // by another thread never holds them; the file actions give this child
    // its copies as 0, 1 and 2.
    int in = -1, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int fd : {in, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0) ::close(fd);
    };
    if (!command.inherit_stdio) {
        in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in < 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
            IoError e = last_error();
            close_all();
            return err(std::move(e));
        }
        start.std_fds[0] = in;
        start.std_fds[1] = out_pipe[1];
        start.std_fds[2] = err_pipe[1];
    } else if (command.tee_stdout) {
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) return err(last_error());
        start.std_fds[1] = out_pipe[1];
        flush_stdout();  // what we wrote before comes first
    }

    InterruptsPassedOn interrupts(command.passes_interrupts);
#ifdef __linux__
    auto started = command.passes_interrupts ? fork_child(start) : spawn_child(start);
#else
    auto started = spawn_child(start);
#endif
    // The child's ends are the child's alone now.
    for (int* fd : {&in, &out_pipe[1], &err_pipe[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!started) {
        close_all();
        return err(std::move(started).error());
    }
    const pid_t pid = *started;
    interrupts.started(pid);

    Finished done;
    IoResult<void> read;
    if (!command.inherit_stdio) read = drain(out_pipe[0], err_pipe[0], pid, command, done);
    else if (command.tee_stdout) read = pass_through(out_pipe[0], done.out);
    close_all();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return err(last_error());
    }
    if (!read) return err(std::move(read).error());
    done.code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : status;
    done.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return done;
}

std::optional<AbnormalEnd> abnormal_end(const Finished& done) {
    if (done.signal == 0 || done.signal == SIGINT || done.signal == SIGTERM) return std::nullopt;
    // The signals a program's own fault raises; the rest come from outside.
    static constexpr std::tuple<int, const char*, bool> NAMES[] = {
        {SIGSEGV, "SIGSEGV", true},  {SIGBUS, "SIGBUS", true},     {SIGILL, "SIGILL", true},
        {SIGFPE, "SIGFPE", true},    {SIGABRT, "SIGABRT", true},   {SIGTRAP, "SIGTRAP", true},
        {SIGSYS, "SIGSYS", true},    {SIGKILL, "SIGKILL", false},  {SIGHUP, "SIGHUP", false},
        {SIGQUIT, "SIGQUIT", false}, {SIGPIPE, "SIGPIPE", false},  {SIGXCPU, "SIGXCPU", false},
        {SIGXFSZ, "SIGXFSZ", false}, {SIGUSR1, "SIGUSR1", false},  {SIGUSR2, "SIGUSR2", false},
        {SIGALRM, "SIGALRM", false},
    };
    for (const auto& [number, name, crash] : NAMES)
        if (number == done.signal) return AbnormalEnd{name, crash};
    return AbnormalEnd{"signal " + std::to_string(done.signal), false};
}

// ---- threads ----

namespace {
struct ThreadState {
    pthread_t thread;
    std::function<void()> body;
};

void* thread_main(void* arg) {
    static_cast<ThreadState*>(arg)->body();
    return nullptr;
}
}  // namespace

IoResult<Thread> Thread::start(std::function<void()> body) {
    auto* state = new ThreadState{{}, std::move(body)};
    int code = ::pthread_create(&state->thread, nullptr, thread_main, state);
    if (code != 0) {
        delete state;
        return err(from_errno(code));
    }
    Thread t;
    t.handle_ = state;
    return t;
}

namespace {
void* detached_main(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}
}  // namespace

IoResult<void> start_detached(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    int code = ::pthread_create(&thread, nullptr, detached_main, owned.get());
    if (code != 0) return err(from_errno(code));
    owned.release();
    ::pthread_detach(thread);
    return {};
}

void Thread::join() {
    if (!handle_) return;
    auto* state = static_cast<ThreadState*>(handle_);
    ::pthread_join(state->thread, nullptr);
    delete state;
    handle_ = nullptr;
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

IoResult<void> write_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) return err(last_error());
    if (!write_all(fd.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size()) || !fd.close()) {
        IoError failed = last_error();
        ::unlink(path.c_str());
        return err(std::move(failed));
    }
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
    m.links = static_cast<std::uint64_t>(st.st_nlink);
    return m;
}

IoResult<bool> is_link(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return err(last_error());
    return S_ISLNK(st.st_mode);
}

IoResult<void> remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return err(last_error());
    return {};
}

IoResult<void> remove_tree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return err(last_error());
    // A link is removed as itself: its target is never entered.
    if (!S_ISDIR(st.st_mode)) return remove_file(path);
    auto names = list_dir(path);
    if (!names) return err(std::move(names).error());
    for (const std::string& name : *names)
        if (auto removed = remove_tree(path::join(path, name)); !removed) return removed;
    if (::rmdir(path.c_str()) != 0) return err(last_error());
    return {};
}

IoResult<void> remove_dir(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return remove_file(path);
    if (::rmdir(path.c_str()) != 0) return err(last_error());
    return {};
}

std::optional<std::string> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        !*found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

std::optional<std::string> user_temp_dir() { return std::nullopt; }

bool attach_console() { return true; }

IoResult<void> rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return err(last_error());
    return {};
}

// A lock file removed (by clean) while this waited is no lock: the one now
// at the name is taken instead.
IoResult<std::optional<FileLock>> FileLock::acquire(const std::string& path, bool wait) {
    for (;;) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return err(last_error());
        FileLock held(fd);
        int locked;
        while ((locked = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            if (errno == EWOULDBLOCK) return std::optional<FileLock>();
            return err(last_error());
        }
        struct stat open_st, named_st;
        if (::fstat(fd, &open_st) != 0) return err(last_error());
        if (::lstat(path.c_str(), &named_st) == 0 && named_st.st_dev == open_st.st_dev &&
            named_st.st_ino == open_st.st_ino)
            return std::optional<FileLock>(std::move(held));
    }
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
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

IoResult<std::string> read_stdin_line() {
    // A byte at a time, so that nothing after the line is taken from a
    // reader that comes later.
    std::string line;
    for (;;) {
        char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err(last_error());
        if (n == 0) return line;
        line += c;
        if (c == '\n') return line;
    }
}

std::optional<std::size_t> peak_memory() {
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // Linux counts KiB
}

}  // namespace ostrel::platform

#endif
