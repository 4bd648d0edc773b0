// What the port's tests share: a reporter that keeps what a run says, and
// environment variables set for the length of a test.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reporter.hpp"

namespace ostrel::test {

// Lines and calls of a run, kept; every question is answered no.
class RecordingReporter final : public port::Reporter {
public:
    void status(std::string_view line) override { statuses.emplace_back(line); }
    void error(std::string_view line) override { errors.emplace_back(line); }
    bool confirm(std::string_view) override { return false; }
    std::optional<std::string> choose_rom(std::string_view) override { return std::nullopt; }
    bool offer_download(const port::DownloadOffer&) override {
        ++offers;
        return false;
    }
    void game_starting() override { ++started; }
    std::vector<std::string> statuses, errors;
    int offers = 0, started = 0;
};

// Sets environment variables for the length of a test (children inherit
// them), and puts the old values back.
class ScopedEnv {
public:
    ~ScopedEnv() {
        for (auto it = old_.rbegin(); it != old_.rend(); ++it) put(it->first, it->second);
    }
    void set(const std::string& name, std::optional<std::string> value) {
        const char* now = std::getenv(name.c_str());
        old_.emplace_back(name, now ? std::optional<std::string>(now) : std::nullopt);
        put(name, value);
    }

private:
    static void put(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
        _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
#endif
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> old_;
};

}  // namespace ostrel::test
