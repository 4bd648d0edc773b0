// The one door to the operating system: files, folders, the executable's
// path, the console. posix.cpp and win32.cpp implement it; nothing else in
// the program calls the system directly.
//
// Paths and arguments are byte texts: what the system gives on POSIX, UTF-8
// converted from UTF-16 on Windows.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "common/result.hpp"

namespace ostrel::platform {

// An error of the system, with its numeric code and the system's message;
// errors the program finds itself (text that is not UTF-8) have no code.
struct IoError {
    std::optional<int> code;
    std::string message;
    // The file's size, when a whole-file read refused it as larger than its
    // limit: callers that word their own refusal (a ROM) need the number.
    std::optional<std::uint64_t> too_large_size{};

    // "<message> (os error N)", or the message alone when there is no code.
    std::string text() const {
        return code ? message + " (os error " + std::to_string(*code) + ")" : message;
    }
};

template <class T>
using IoResult = Result<T, IoError>;

// The error a read of text gives when the bytes are not valid UTF-8.
inline IoError invalid_utf8_error() { return IoError{std::nullopt, "stream did not contain valid UTF-8"}; }

// The error FileReader::open gives for a folder, a named pipe or a device.
inline IoError not_regular_file_error() { return IoError{std::nullopt, "not a regular file"}; }

// The error read_file gives for a file of more than `limit` bytes.
IoError too_large_error(std::uint64_t size, std::uint64_t limit);

// "{path}: {error}", the form in which file errors are shown, the path made
// valid UTF-8.
std::string path_error(std::string_view path, const IoError& error);

// Whether the error says that nothing stands at the path (or at a folder on
// the way to it).
bool is_not_found(const IoError& error);

#ifdef _WIN32
// ---- UTF-16 texts of Windows ----

// Windows names may hold a lone surrogate, which no UTF-8 text can; it is
// kept in the generalized form of UTF-8 (ED A0..BF xx), so that every name the
// system gives converts back to the same name. Messages show it as U+FFFD,
// like any other invalid sequence.
std::string from_wide(std::wstring_view text);

// The inverse of from_wide; bytes that are not UTF-8 (or its generalized
// form) become U+FFFD.
std::wstring to_wide(std::string_view text);
#endif

// ---- process ----

// Sets up the console (stdout and stderr in binary mode, no signal on a
// closed pipe). Called once by the program's entry.
void init_process();

// The program's arguments as byte texts, the program path first. Windows
// gives them as UTF-16 (the wide entry), and they become UTF-8.
#ifdef _WIN32
std::vector<std::string> arguments(int argc, wchar_t** argv);
#else
std::vector<std::string> arguments(int argc, char** argv);
#endif

// The absolute path of the running executable, when the system tells it.
std::optional<std::string> executable_path();

// The id of this process.
std::uint32_t process_id();

// The processors this process may run on (its affinity, where the system
// has one), or 0 when that cannot be had.
std::size_t processors();

// An environment variable when it is set and is valid text (UTF-8 on POSIX,
// UTF-16 without lone surrogates on Windows), as UTF-8; an empty value is
// set.
std::optional<std::string> env_var(const std::string& name);

// The path made absolute against the current folder without looking at the
// disk (GetFullPathNameW on Windows, which also folds "." and ".."; on POSIX
// the current folder joined in front). Fails only when the system cannot
// say what the current folder is, or for an empty path.
IoResult<std::string> absolute(const std::string& path);

// ---- child processes ----

// One child to run. Arguments travel as a vector and arrive unchanged; no
// shell is ever involved, except the command interpreter run by name ("cmd"
// with raw_args, Windows only).
struct Command {
    // A path, or a bare name looked up in the folders of PATH (on Windows
    // only there, never in the current or the program's folder, with ".exe"
    // added). On Windows "cmd" is always the cmd.exe of the system folder.
    std::string program;
    std::vector<std::string> args;
    // Windows: the whole argument text, passed exactly as written, in place
    // of `args` (the command interpreter's own quoting). Refused on POSIX.
    std::optional<std::string> raw_args;
    // The child's working folder; the parent's when absent.
    std::optional<std::string> dir;
    // Set in the child's environment over the inherited one; on Windows a
    // name replaces one that differs only in case ("Path" and "PATH").
    std::vector<std::pair<std::string, std::string>> env;
    // The game: standard input, output and error are the parent's. Otherwise
    // input is empty and output and error are captured.
    bool inherit_stdio = false;
    // The most bytes kept of each captured stream (0: no limit). A child that
    // writes more is ended at once, with what was kept and `output_cut`.
    std::uint64_t max_output = 0;
    // The most seconds a captured child may run (0: no limit); then it is
    // ended, with `timed_out`.
    unsigned time_limit = 0;
    // With inherit_stdio: standard output comes through a pipe, goes on to
    // the parent's as it comes and its last TEE_KEPT bytes stay in `out`
    // (where a game's stop line is read).
    bool tee_stdout = false;
    // Captured standard output is only counted (`out_size`), never kept: a
    // child whose output is measured, up to max_output, without holding it.
    bool count_stdout = false;
    // The user's program in the foreground (the game), on POSIX: while it
    // runs, an interrupt (SIGINT, Ctrl+C) or a request to end (SIGTERM) that
    // reaches this process is passed on to it instead of ending this one, so
    // that it ends as its own quit does and its status comes back. Signals
    // this process was started ignoring stay ignored. On Linux it also ends
    // with this process: when this one dies, however (SIGKILL, the
    // out-of-memory killer), it gets SIGTERM, its quit.
    bool passes_interrupts = false;
};

inline constexpr std::size_t TEE_KEPT = 64 * 1024;

// Appends a piece of a child's output to `kept`, keeping its last
// TEE_KEPT bytes.
void keep_tail(std::string& kept, std::string_view piece);

struct Finished {
    // The exit code: on POSIX 128 + n for a child killed by signal n; on
    // Windows the code as a signed 32-bit value (a crash is negative).
    int code = 0;
    std::string out;  // captured standard output, as bytes
    std::uint64_t out_size = 0;  // with count_stdout: the bytes of standard output read
    std::string err;  // captured standard error, as bytes
    bool output_cut = false;  // ended for writing more than max_output
    bool timed_out = false;   // ended at its time limit
    int signal = 0;           // POSIX: the signal that ended the child; 0 when it exited
};

// How a child that did not end of its own accord was ended.
struct AbnormalEnd {
    // In the system's words: its signal on POSIX ("SIGSEGV"), its exception
    // on Windows ("exception 0xC0000005, an access violation").
    std::string how;
    // It failed in itself (a fault, an abort); otherwise something outside
    // it ended it (SIGKILL from a user or from the system short of memory).
    bool crash = true;
};

// None for a child that exited, and for one ended by an interrupt (SIGINT
// or SIGTERM; Ctrl+C on Windows), which is what the user asked for.
std::optional<AbnormalEnd> abnormal_end(const Finished& done);

#ifdef _WIN32
// Starts the program without arguments and without waiting for it; its
// standard handles are none of ours.
IoResult<void> start_process(const std::string& program);
#endif

// Starts the child, reads its output and error together as they come (so
// neither can fill and stall it) and waits for its end, or ends it at the
// command's limits.
// A child that cannot be started is the system's error. Children run from
// several threads at once never hold each other's pipes.
IoResult<Finished> run(const Command& command);

// ---- threads ----

// A thread of the program's own, joined by join() (or by its destructor).
class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread() { join(); }

    // Starts `body` on a new thread; the system's error when it cannot.
    static IoResult<Thread> start(std::function<void()> body);
    void join();

private:
    void* handle_ = nullptr;  // the system's thread, with the body it runs
};

// Starts `body` on a thread that nobody waits for: it ends with its body, or
// with the process. The system's error when it cannot start.
IoResult<void> start_detached(std::function<void()> body);

// ---- files ----

enum class FileKind { File, Directory, Other };

// Identity of a file or folder on its volume (device and inode on POSIX,
// volume serial and file index on Windows).
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileId&) const = default;
};

struct Metadata {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    FileId id;
    std::uint64_t links = 1;  // the names the file has (hard links)
};

// Reads a regular file whole: the one way the program reads a file whole.
// Anything else (a folder, a named pipe, a device) fails with
// not_regular_file_error() without being read, so no read can wait for ever
// or go on without end; a file of more than `limit` bytes fails with
// too_large_error() before a byte is read (and so does one that grows past
// the limit while it is read), so no read can exhaust memory.
IoResult<std::vector<std::uint8_t>> read_file(const std::string& path, std::uint64_t limit);

// read_file as text; a file that is not valid UTF-8 fails with
// invalid_utf8_error().
IoResult<std::string> read_text(const std::string& path, std::uint64_t limit);

// A regular file open for reading piece by piece, so that a file of any size
// can be searched without holding it in memory.
class FileReader {
public:
    // Opens the file (links followed) when it is a regular file. Anything else
    // (a folder, a named pipe, a device) fails with not_regular_file_error()
    // and is never read, so it can neither block nor give bytes without end.
    static IoResult<FileReader> open(const std::string& path);

    FileReader(FileReader&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader() { close(); }

    // Reads the next bytes into `buffer` and returns how many; 0 only at the
    // end of the file (or for an empty buffer).
    IoResult<std::size_t> read(std::span<std::uint8_t> buffer);

    // The file's size now, in bytes.
    IoResult<std::uint64_t> size() const;

private:
    explicit FileReader(std::intptr_t handle) : handle_(handle) {}
    void close();
    // A file descriptor on POSIX, a HANDLE on Windows; -1 when closed.
    std::intptr_t handle_ = -1;
};

// Creates or replaces the file with exactly these bytes.
IoResult<void> write_file(const std::string& path, std::span<const std::uint8_t> bytes);
IoResult<void> write_file(const std::string& path, std::string_view text);

// Creates a new file with these bytes; fails when anything (a link among
// them) stands at the name, so nothing is ever written through a link.
IoResult<void> write_new_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Puts a file with these bytes in place of whatever stands at the name (a
// link is replaced as itself, never written through): the bytes go to a
// new file beside it, which is renamed over the name only when whole.
IoResult<void> replace_file(const std::string& path, std::string_view text);

// Metadata with symbolic links (and junctions) followed.
IoResult<Metadata> metadata(const std::string& path);

// Whether anything is at the path, links followed.
bool exists(const std::string& path);

// Whether the path itself is a symbolic link (or, on Windows, a junction or
// another reparse point): such an entry is removed as itself, never entered.
IoResult<bool> is_link(const std::string& path);

// Removes a file (or a link, as itself).
IoResult<void> remove_file(const std::string& path);

// Removes a folder with all it holds. A link or junction, at the top or
// inside, is removed as itself and never entered, so nothing outside the
// tree is touched. A file at the path is removed too. The first failure
// ends it; what was removed before stays removed.
IoResult<void> remove_tree(const std::string& path);

// Renames a file or folder; a file at the new name is replaced.
IoResult<void> rename(const std::string& from, const std::string& to);

// Copies a regular file's bytes to `to`, replacing a file there.
IoResult<void> copy_file(const std::string& from, const std::string& to);

// An exclusive advisory lock on a file (flock; LockFileEx), made when it is
// missing (never through a link), held until the lock is gone. Another
// holder makes lock() wait; try_lock() gives nothing then.
class FileLock {
public:
    static IoResult<FileLock> lock(const std::string& path);
    static IoResult<std::optional<FileLock>> try_lock(const std::string& path);
    // The lock as `lock` takes it; when another holds it, calls `waiting`
    // once (to say so) before waiting.
    static IoResult<FileLock> lock(const std::string& path, const std::function<void()>& waiting);

    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    // The system's part of lock and try_lock: nothing when `wait` is off and
    // another holds the lock.
    static IoResult<std::optional<FileLock>> acquire(const std::string& path, bool wait);
    std::intptr_t handle_ = -1;
};

// The names in a folder, in the order the system gives, without "." and "..".
IoResult<std::vector<std::string>> list_dir(const std::string& path);

// The canonical absolute form, links resolved.
IoResult<std::string> canonicalize(const std::string& path);

// Creates the folder and its missing parents; an existing folder is fine.
// A failure is the error of the step that failed, as mkdir -p reports it:
// a file where the folder goes is "File exists", a file where a parent goes
// makes the folder's own creation fail ("Not a directory" on POSIX).
IoResult<void> create_dirs(const std::string& path);

// Removes an empty folder (or a link, as itself).
IoResult<void> remove_dir(const std::string& path);

// The user's own folders: on POSIX the home folder (HOME when it is set and
// not empty, else the password database's); on Windows the user's
// temporary folder (GetTempPathW). None when there is none.
std::optional<std::string> home_dir();
std::optional<std::string> user_temp_dir();

// ---- console ----

// Whether the process has a console: on Windows its own, or its parent's,
// attached, with missing standard handles opened on it again; always true
// on POSIX.
bool attach_console();

// Standard output is buffered and flushed by flush_stdout (and when the
// buffer grows large); standard error is written at once. When the reader of
// standard output has gone, the program ends quietly with exit code 1; when
// standard output cannot be written for another reason (a full disk), it
// ends with exit code 1 after "error: cannot write to standard output: ..."
// on standard error.
void write_stdout(std::string_view text);
void flush_stdout();
void write_stderr(std::string_view text);

// The process's standard output (buffered) and standard error, for the
// commands.
Console& system_console();

// Reads one line of standard input, up to and including its line feed, or
// up to the end of the input ("" when it is over). A console on Windows is
// read as UTF-16 and given as UTF-8.
IoResult<std::string> read_stdin_line();

// ---- process ----

// The most memory the process has held at once, in bytes; nothing when the
// system does not tell.
std::optional<std::size_t> peak_memory();

}  // namespace ostrel::platform
