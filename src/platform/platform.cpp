// The parts of the platform layer that are the same on every system, built
// on each system's own functions.
#include "platform/platform.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/os.hpp"

namespace ostrel::platform {

IoError too_large_error(std::uint64_t size, std::uint64_t limit) {
    IoError e{std::nullopt, fmt::format("file too large ({} bytes, at most {} allowed)", size, limit)};
    e.too_large_size = size;
    return e;
}

std::string path_error(std::string_view p, const IoError& error) {
    return fmt::format("{}: {}", path::display(p), error.text());
}

bool exists(const std::string& p) { return metadata(p).ok(); }

IoResult<void> copy_file(const std::string& from, const std::string& to) {
    // The files copied are libraries of a few MiB.
    auto bytes = read_file(from, std::uint64_t{1} << 30);
    if (!bytes) return err(std::move(bytes).error());
    return write_file(to, *bytes);
}

IoResult<void> replace_file(const std::string& path, std::string_view text) {
    const std::string temp = fmt::format("{}.tmp{}", path, process_id());
    (void)remove_file(temp);
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (auto written = write_new_file(temp, bytes); !written) return written;
    if (auto moved = rename(temp, path); !moved) {
        (void)remove_file(temp);
        return moved;
    }
    return {};
}

IoResult<FileLock> FileLock::lock(const std::string& path) {
    auto held = acquire(path, true);
    if (!held) return err(std::move(held).error());
    return std::move(**held);
}

IoResult<std::optional<FileLock>> FileLock::try_lock(const std::string& path) { return acquire(path, false); }

IoResult<FileLock> FileLock::lock(const std::string& path, const std::function<void()>& waiting) {
    auto held = acquire(path, false);
    if (!held) return err(std::move(held).error());
    if (*held) return std::move(**held);
    waiting();
    return lock(path);
}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        join();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

IoResult<std::vector<std::uint8_t>> read_file(const std::string& path, std::uint64_t limit) {
    auto reader = FileReader::open(path);
    if (!reader) return err(std::move(reader).error());
    auto size = reader->size();
    if (!size) return err(std::move(size).error());
    if (*size > limit) return err(too_large_error(*size, limit));
    // One byte of room past the size tells a file that grows while it is
    // read; the limit still holds then.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(*size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == data.size()) {
            if (have > limit) return err(too_large_error(have, limit));
            std::uint64_t room = std::max<std::uint64_t>(have * 2ull, 65536);
            if (room > limit) room = limit + 1;
            data.resize(static_cast<std::size_t>(room));
        }
        auto n = reader->read(std::span(data).subspan(have));
        if (!n) return err(std::move(n).error());
        if (*n == 0) break;
        have += *n;
    }
    if (have > limit) return err(too_large_error(have, limit));
    data.resize(have);
    return data;
}

IoResult<std::string> read_text(const std::string& path, std::uint64_t limit) {
    auto bytes = read_file(path, limit);
    if (!bytes) return err(std::move(bytes).error());
    std::string text(bytes->begin(), bytes->end());
    if (!is_utf8(text)) return err(invalid_utf8_error());
    return text;
}

IoResult<void> write_file(const std::string& path, std::string_view text) {
    return write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

namespace {

bool is_dir(const std::string& path) {
    auto meta = metadata(path);
    return meta && meta->kind == FileKind::Directory;
}

// `parent_step`: making a parent of the folder asked for, where anything
// already there will do. A file there makes the next step down fail, and
// that step's own error names the real cause.
IoResult<void> make_dirs(const std::string& path, bool parent_step) {
    if (is_dir(path)) return {};
    auto made = os::make_dir(path);
    if (made) return {};
    if (os::is_exists_error(made.error())) {
        // A folder made meanwhile is as good as ours.
        if (parent_step || is_dir(path)) return {};
        return made;
    }
    auto parent = path::parent(path);
    if (!os::is_missing_parent_error(made.error()) || !parent || parent->empty() || parent->size() >= path.size())
        return made;
    if (auto up = make_dirs(std::string(*parent), true); !up) return up;
    made = os::make_dir(path);
    if (made || (os::is_exists_error(made.error()) && (parent_step || is_dir(path)))) return {};
    return made;
}

}  // namespace

IoResult<void> create_dirs(const std::string& path) {
    if (path.empty()) return {};
    return make_dirs(path, false);
}

namespace {
std::string& out_buffer() {
    static std::string buf;
    return buf;
}
}  // namespace

void write_stdout(std::string_view text) {
    std::string& buf = out_buffer();
    buf += text;
    if (buf.size() >= (1u << 16)) flush_stdout();
}

void keep_tail(std::string& kept, std::string_view piece) {
    kept += piece;
    if (kept.size() > TEE_KEPT) kept.erase(0, kept.size() - TEE_KEPT);
}

void flush_stdout() {
    std::string& buf = out_buffer();
    if (buf.empty()) return;
    auto written = os::write_stdout(buf);
    if (written) {
        buf.clear();
        return;
    }
    // The reader has gone: nothing more can be shown, so stop without a word.
    // Any other failure loses the results, and the user must hear of it.
    if (!os::is_closed_pipe(written.error()))
        write_stderr("error: cannot write to standard output: " + written.error().text() + "\n");
    os::exit_now(1);
}

namespace {
class SystemConsole : public Console {
public:
    void out(std::string_view text) override { write_stdout(text); }
    void err(std::string_view text) override {
        // Keep the order of results and messages when both go to one place.
        flush_stdout();
        write_stderr(text);
    }
};
}  // namespace

Console& system_console() {
    static SystemConsole console;
    return console;
}

}  // namespace ostrel::platform
