// The launcher window of the Windows build, opened by the tests with a
// chosen data folder and state, and a small reader of what it shows.
//
//   launcher_helper open DATA [--drop] [--exit N] STATE
//       init with DATA (--drop: no ROM choice), EXIT_CODE N, the window
//       opened in STATE, then waits for the window thread as the port does.
//       STATE: initial | intro | ready PATH | busy TEXT | failed TITLE DETAIL
//   launcher_helper ask DATA QUESTION
//       asks in the window; the answer ends the process: 10 yes, 11 no
//   launcher_helper read [CAPTION]
//       the launcher window's controls (with CAPTION, those of the message
//       box of that caption), a line each: "window VISIBLE W H" (client
//       size), then per control "control ID CLASS VISIBLE CHECKED X Y W H HEXTEXT"
//   launcher_helper close     closes the launcher window as its close box does
//   launcher_helper clipboard the clipboard's text, as hexadecimal UTF-8
//   launcher_helper exitcode PROGRAM [ARGS...]
//       runs the program and prints "exit N", N its signed 32-bit code
//   launcher_helper hold FILE MS
//       opens FILE sharing nothing, prints "held", and keeps it open MS
//       milliseconds
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "launcher_win.hpp"
#include "helper_main.hpp"
#include "platform/platform.hpp"

namespace {

using namespace ostrel;
using launcher_win::State;

int usage() {
    platform::write_stderr("usage: launcher_helper open|ask|read|close|clipboard|exitcode|hold ...\n");
    return 2;
}

std::string hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out.empty() ? "-" : out;
}

// Waits for the window thread, which ends the process; the port's entry
// does the same.
int wait_for_window() {
    if (auto thread = launcher_win::take_ui_thread()) thread->join();
    return launcher_win::EXIT_CODE.load();
}

int open(const std::vector<std::string>& args) {
    std::size_t i = 3;
    bool drop = false;
    for (; i < args.size(); ++i) {
        if (args[i] == "--drop") drop = true;
        else if (args[i] == "--exit" && i + 1 < args.size()) launcher_win::EXIT_CODE.store(std::atoi(args[++i].c_str()));
        else break;
    }
    if (i >= args.size()) return usage();
    const std::string& kind = args[i];
    const std::size_t more = args.size() - i - 1;
    launcher_win::init(args[2], !drop);
    State state;
    if (kind == "initial") state = launcher_win::initial_state(args[2]);
    else if (kind == "intro") state = State::intro();
    else if (kind == "ready" && more == 1) state = State::ready(args[i + 1]);
    else if (kind == "busy" && more == 1) state = State::busy(args[i + 1]);
    else if (kind == "failed" && more == 2) state = State::failed(args[i + 1], args[i + 2]);
    else return usage();
    launcher_win::ensure_window(state);
    return wait_for_window();
}

int ask(const std::vector<std::string>& args) {
    launcher_win::init(args[2], true);
    const bool yes = launcher_win::ask(args[3]);
    launcher_win::EXIT_CODE.store(yes ? 10 : 11);
    launcher_win::post(launcher_win::WM_APP_CLOSE);
    return wait_for_window();
}

std::string window_text(HWND hwnd) {
    std::vector<wchar_t> buffer(65536);
    DWORD_PTR got = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                               SMTO_ABORTIFHUNG, 5000, &got))
        return "";
    return platform::from_wide(std::wstring_view(buffer.data(), got));
}

BOOL CALLBACK print_control(HWND control, LPARAM parent_arg) {
    HWND parent = reinterpret_cast<HWND>(parent_arg);
    wchar_t cls[64] = {};
    ::GetClassNameW(control, cls, 64);
    RECT r;
    ::GetWindowRect(control, &r);
    POINT at{r.left, r.top};
    ::ScreenToClient(parent, &at);
    DWORD_PTR checked = 0;
    ::SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &checked);
    const bool visible = (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
    platform::write_stdout(fmt::format("control {} {} {} {} {} {} {} {} {}\n", ::GetDlgCtrlID(control),
                                       platform::from_wide(cls), visible ? 1 : 0, checked, at.x, at.y,
                                       r.right - r.left, r.bottom - r.top, hex(window_text(control))));
    return TRUE;
}

// A message box is a dialog of the system's class "#32770".
int read(const std::optional<std::string>& caption) {
    HWND hwnd = caption ? ::FindWindowW(L"#32770", platform::to_wide(*caption).c_str())
                        : ::FindWindowW(L"VannicLauncher", nullptr);
    if (!hwnd) {
        platform::write_stdout("none\n");
        return 1;
    }
    RECT client;
    ::GetClientRect(hwnd, &client);
    platform::write_stdout(fmt::format("window {} {} {}\n", ::IsWindowVisible(hwnd) ? 1 : 0, client.right,
                                       client.bottom));
    ::EnumChildWindows(hwnd, print_control, reinterpret_cast<LPARAM>(hwnd));
    return 0;
}

int close() {
    HWND hwnd = ::FindWindowW(L"VannicLauncher", nullptr);
    return hwnd && ::PostMessageW(hwnd, WM_CLOSE, 0, 0) ? 0 : 1;
}

int clipboard() {
    if (!::OpenClipboard(nullptr)) return 1;
    std::string text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (auto* units = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = platform::from_wide(units);
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    platform::write_stdout(hex(text) + "\n");
    return 0;
}

int exitcode(const std::vector<std::string>& args) {
    auto done = platform::run(platform::Command{args[2], std::vector<std::string>(args.begin() + 3, args.end()),
                                                std::nullopt, std::nullopt, {}, false});
    if (!done) {
        platform::write_stdout("error " + done.error().text() + "\n");
        return 1;
    }
    platform::write_stdout(fmt::format("exit {}\n", done->code));
    return 0;
}

int hold(const std::vector<std::string>& args) {
    HANDLE file = ::CreateFileW(platform::to_wide(args[2]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        platform::write_stdout(fmt::format("error {}\n", ::GetLastError()));
        return 1;
    }
    platform::write_stdout("held\n");
    platform::flush_stdout();
    ::Sleep(static_cast<DWORD>(std::atoi(args[3].c_str())));
    ::CloseHandle(file);
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage();
    const std::string& what = args[1];
    if (what == "open" && args.size() >= 4) return open(args);
    if (what == "ask" && args.size() == 4) return ask(args);
    if (what == "read" && args.size() <= 3)
        return read(args.size() == 3 ? std::optional<std::string>(args[2]) : std::nullopt);
    if (what == "close") return close();
    if (what == "clipboard") return clipboard();
    if (what == "exitcode" && args.size() >= 3) return exitcode(args);
    if (what == "hold" && args.size() == 4) return hold(args);
    return usage();
}

}  // namespace

int helper_run(const std::vector<std::string>& args) { return run(args); }
