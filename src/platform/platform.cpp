// The parts of the platform layer that are the same on every system, built
// on each system's own functions.
#include "platform/platform.hpp"

#include "common/text.hpp"
#include "platform/os.hpp"

namespace ostrel::platform {

IoResult<std::string> read_text(const std::string& path) {
    auto bytes = read_file(path);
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

void flush_stdout() {
    std::string& buf = out_buffer();
    if (buf.empty()) return;
    // The reader has gone: nothing more can be shown, so stop without a word.
    if (!os::write_stdout(buf)) os::exit_now(1);
    buf.clear();
}

}  // namespace ostrel::platform
