// The launcher: the one window of the GUI build, on Windows only (Linux has
// no launcher). It shows one of five states (no ROM yet, ready to play, busy,
// a yes/no question, a failure) on a thread of its own; every other thread
// changes what it shows by posting a new state. Its buttons choose a ROM and
// start jobs: a port run each, on a thread of its own, that speaks to the
// user through LauncherReporter. When the window goes away its thread ends
// the process with EXIT_CODE, the result stored last.
//
// Every text it shows exists in English and in Spanish; the port's own
// error texts stay English.
#pragma once

#ifdef _WIN32

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/one_shot.hpp"
#include "platform/platform.hpp"
#include "reporter.hpp"
#include "update.hpp"

namespace ostrel::launcher_win {

// What the window shows.
struct State {
    enum class Kind { Intro, Ready, Busy, Ask, Failed };
    Kind kind = Kind::Intro;
    std::string text;    // Ready: the ROM path; Busy: the text; Ask: the question; Failed: the title
    std::string detail;  // Failed: the details, in full

    static State intro() { return {}; }
    static State ready(std::string rom) { return {Kind::Ready, std::move(rom), {}}; }
    static State busy(std::string text) { return {Kind::Busy, std::move(text), {}}; }
    static State ask(std::string question) { return {Kind::Ask, std::move(question), {}}; }
    static State failed(std::string title, std::string detail) {
        return {Kind::Failed, std::move(title), std::move(detail)};
    }
    bool operator==(const State&) const = default;
};

// The application messages through which other threads drive the window;
// wParam is 0 in all four. WM_APP_STATE's lParam is a State the window
// thread takes over and frees.
inline constexpr unsigned WM_APP_STATE = 0x8001;
inline constexpr unsigned WM_APP_HIDE = 0x8002;   // the game is starting
inline constexpr unsigned WM_APP_SHOW = 0x8003;   // shown again and brought to the front
inline constexpr unsigned WM_APP_CLOSE = 0x8004;  // destroyed; the process then ends

// The launcher's one record, set once by init.
struct Launcher {
    std::string data_dir;  // the port's cache folder
    bool spanish = false;
    bool can_choose_rom = false;  // false for a ROM dropped on the program
    std::optional<update::AppInfo> app;  // the program's update.info, read once by init; none: no updates
    std::atomic<void*> hwnd{nullptr};  // the window once made; never cleared

    std::mutex answer_lock;
    std::optional<OneShot<bool>::Sender> answer;  // the pending question's answer

    std::mutex state_lock;
    State state;  // what the window shows now

    std::mutex ui_lock;
    std::optional<platform::Thread> ui_thread;  // the window thread, until taken out to be waited for
    bool ui_started = false;                    // a window thread was started; never cleared
};

// The exit code with which the window thread ends the process (not clamped:
// Windows exit codes are 32-bit).
extern std::atomic<std::int32_t> EXIT_CODE;

// Sets the record once; a second call changes nothing. The language is
// Spanish when the user's interface language is; update.info is read here,
// once per process.
void init(const std::string& data_dir, bool can_choose_rom);

// The record; reading it before init stops the program.
Launcher& launcher();

// Intro, or Ready with the path that <data dir>/last-rom.txt names when it
// is an existing regular file (white space trimmed).
State initial_state(const std::string& data_dir);

// Makes sure the window exists: starts the window thread, once per process,
// and returns when the window is there or could not be made. The state is
// shown only by a window made by this call.
void ensure_window(State initial);

// The window thread, taken out to be waited for; nothing when it was never
// started or was taken already.
std::optional<platform::Thread> take_ui_thread();

// Whether a window thread was ever started.
bool window_started();

// Hands the state to the window; dropped when there is no window.
void post_state(State state);

// Posts a message with both parameters 0 to the window, when there is one.
void post(unsigned message);

// Shows the state now. Window thread only.
void apply_state(const State& state);

// ---- what a state shows ----

struct Texts {
    std::string_view intro, ready, choose_rom, play, change_rom, download, not_now, choose_another, close,
        copy_details, copied, update_box, tagline, working, first_build, build_again, build_repair, download_question,
        game_failed_title, game_failed_detail, unknown_rom, need_compiler, build_failed, went_wrong, file_filter_roms,
        file_filter_all, choose_title, update_caption, update_offer, up_to_date, check_failed, installing,
        updated, update_failed;
};

const Texts& texts(bool spanish);

// The controls' texts and visibility for a state; an absent text means the
// control is hidden.
struct View {
    std::string message;  // the message label's text
    bool message_shown = true;
    std::optional<std::string> details;  // the details box (Failed)
    std::optional<std::string> main_button, second_button, third_button;
    bool update_box = false;
};

// `games` is the list of supported games, joined; `updatable` whether the
// program has a valid update.info.
View view_of(const State& state, bool spanish, bool can_choose_rom, const std::string& games, bool updatable);

// Each line break made one "\r\n", for the edit control and the clipboard.
std::string to_crlf(std::string_view text);

// A status line of the port as the busy window shows it: its build lines
// in the launcher's own words (a first build, one made again, or one made
// again for a damaged game), any other line as it is.
std::string busy_text(std::string_view line, bool spanish);

// A text of more than 48 characters becomes "..." and its last 45.
std::string shorten(std::string_view text);

// ---- updates ----

// A message box owned by the window (no owner without one); the button
// pressed.
int message_box(std::string_view text, std::string_view caption, unsigned flags);

// The check as the user sees it: the question when a newer version is
// there, and after Yes the install and the restart. A manual check also
// says when nothing is newer or the check failed.
void update_dialog(const update::AppInfo& info, bool manual);

// Thread bodies: the check when the launcher opens, and when the box is
// ticked.
void auto_update_thread(const update::AppInfo& info);
void manual_update_thread(const update::AppInfo& info);

// ---- jobs ----

// The failed state of a game that ran and ended with `code`.
State game_failed_state(bool spanish, std::int32_t code);

// The failed state of a run that failed with `code` (a failure kind).
State failure_state(bool spanish, std::int32_t code, std::string detail);

// The run's failure as the window shows it: the failure with the error
// lines, unless the game started and its code is its own (no error line, or
// a code that is no failure kind): then the game's exit code, followed by
// the error lines (what its stop means).
State outcome_state(bool spanish, std::int32_t code, bool started, const std::vector<std::string>& errors);

// Asks in the window and waits for the answer; no at once when there is no
// window. Never on the window thread.
bool ask(std::string_view question);

// Shows "Working..." and runs the port request on a job thread. Window
// thread only.
void start_job(const std::string& rom);

// A job thread's body.
void run_job(const std::string& rom);

// The port's reporter in the window: status lines become the busy text,
// error lines are kept for the failure's details, the compiler offer is a
// question, and the window hides while the game runs.
class LauncherReporter final : public port::Reporter {
public:
    void status(std::string_view line) override;
    void error(std::string_view line) override;
    bool confirm(std::string_view question) override;
    std::optional<std::string> choose_rom(std::string_view start_dir) override;
    bool offer_download(const port::DownloadOffer& offer) override;
    void game_starting() override;

    std::vector<std::string> errors() const;
    bool started() const { return started_; }

private:
    mutable std::mutex log_lock_;
    std::vector<std::string> log_;
    std::atomic<bool> started_{false};
};

// Ends a port run that reported to the window: after a success the window
// closes, when there is one; after a failure it shows what went wrong (made
// for it when there is none yet) and comes to the front. The window thread
// ends the process with the code.
void end_job(int code, const LauncherReporter& reporter);

// Runs body on a thread of its own; a thread that cannot be started stops
// the program with an internal error that names what it was for.
void start_or_stop(std::function<void()> body, std::string_view what);

}  // namespace ostrel::launcher_win

#endif
