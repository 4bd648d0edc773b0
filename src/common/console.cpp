#include "common/console.hpp"

#include "platform/platform.hpp"

namespace ostrel {

namespace {
class SystemConsole : public Console {
public:
    void out(std::string_view text) override { platform::write_stdout(text); }
    void err(std::string_view text) override {
        // Keep the order of results and messages when both go to one place.
        platform::flush_stdout();
        platform::write_stderr(text);
    }
};
}  // namespace

Console& system_console() {
    static SystemConsole console;
    return console;
}

}  // namespace ostrel
