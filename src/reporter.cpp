/*
 * Console lines go to standard error after standard output is flushed, and yes/no answers come
 * from standard input under one process-wide lock. offer_download prints the no-compiler line and
 * the offer line, then asks through confirm, and choose_rom always gives none.
 */
#include "reporter.hpp"

#include <mutex>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"

namespace ostrel::port {

namespace {

void to_stderr(std::string_view text) {
    // Results already on standard output stay before the line.
    platform::flush_stdout();
    platform::write_stderr(text);
}

// Held for one question, so that no other reader takes its answer.
std::mutex& stdin_lock() {
    // A function-local static, built on first use and shared by every ConsoleReporter in the
    // process.
    static std::mutex lock;
    return lock;
}

}  // namespace

std::string offer_line(const DownloadOffer& offer) {
    return fmt::format(
        "{} ({} KiB) can be downloaded from {} and kept in {}. Nothing about your ROM is sent; it is the only "
        "download.",
        offer.name, offer.size_kib, offer.url, path::display(offer.dir));
}

bool is_yes(std::string_view line) {
    if (!is_utf8(line)) return false;
    // For example " YES " trims and lowers to "yes", a yes.
    const std::string answer = ascii_lower(trim_white_space(line));
    return answer == "y" || answer == "yes";
}

void ConsoleReporter::status(std::string_view line) { to_stderr(fmt::format("{}\n", line)); }

void ConsoleReporter::error(std::string_view line) { to_stderr(fmt::format("{}\n", line)); }

bool ConsoleReporter::confirm(std::string_view question) {
    std::lock_guard<std::mutex> held(stdin_lock());
    // No line break, so the answer is typed after the prompt.
    to_stderr(fmt::format("{} [y/N] ", question));
    auto line = platform::read_stdin_line();
    // End of input or a failed read yields no line, which counts as no.
    return line && is_yes(*line);
}

std::optional<std::string> ConsoleReporter::choose_rom(std::string_view) { return std::nullopt; }

bool ConsoleReporter::offer_download(const DownloadOffer& offer) {
    to_stderr(fmt::format("{}\n", NO_COMPILER_LINE));
    to_stderr(fmt::format("{}\n", offer_line(offer)));
    return confirm("Download it now?");
}

}  // namespace ostrel::port
