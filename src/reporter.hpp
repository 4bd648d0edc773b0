// How a port run speaks to its user: every line it has to say and every
// question it asks goes through one Reporter, lent by the caller for the
// whole run. The console form is here; the launcher window has its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::port {

// What a run offers to download when it finds no C compiler.
struct DownloadOffer {
    std::string name;      // the display name
    std::string url;       // where it comes from
    std::string dir;       // the folder it is kept in
    std::uint64_t size_kib = 0;
};

class Reporter {
public:
    virtual ~Reporter() = default;
    // A progress or warning line, passed on as it is (it may hold line
    // breaks, and may end with one).
    virtual void status(std::string_view line) = 0;
    // An error line of a failed run, as it is: callers put "error: " in front.
    virtual void error(std::string_view line) = 0;
    // A yes/no question: true for yes.
    virtual bool confirm(std::string_view question) = 0;
    // Lets the user pick a ROM, starting in `start_dir`.
    virtual std::optional<std::string> choose_rom(std::string_view start_dir) = 0;
    // Offers the compiler download: true to download.
    virtual bool offer_download(const DownloadOffer& offer) = 0;
    // The game is about to start.
    virtual void game_starting() = 0;
};

// The offer's second line, shown before the question or as a status line
// when the download was agreed beforehand.
std::string offer_line(const DownloadOffer& offer);

// The first line of every compiler offer.
inline constexpr std::string_view NO_COMPILER_LINE = "No C compiler found on this machine.";

// Standard error for lines, standard input for answers. It holds nothing.
class ConsoleReporter final : public Reporter {
public:
    void status(std::string_view line) override;
    void error(std::string_view line) override;
    // "{question} [y/N] " and one line of standard input, read while no one
    // else may read it: yes only for valid UTF-8 that is "y" or "yes" in any
    // case, with white space around it. The end of the input, a failed read
    // and anything else are no, at once.
    bool confirm(std::string_view question) override;
    // A console has no file dialog: none.
    std::optional<std::string> choose_rom(std::string_view start_dir) override;
    bool offer_download(const DownloadOffer& offer) override;
    void game_starting() override {}
};

// Whether an answer line means yes (the rule of ConsoleReporter::confirm).
bool is_yes(std::string_view line);

}  // namespace ostrel::port
