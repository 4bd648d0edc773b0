// The launcher window's pieces in process (Windows build, under wine on a
// virtual display): its texts, the remembered ROM, and the window thread,
// made once per process whatever happens to its handle. The window as a
// user sees it is tests/launcher_window.py's.
#include "launcher_win.hpp"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using launcher_win::State;

// Writes the bytes in binary mode, so no line break is translated, and replaces any earlier
// content; the temporary stream closes at the end of the statement, so the file is complete before
// the next line reads it.
void put(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Concatenates the piece n times; a count of zero or less gives an empty string.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(Launcher, ShortenCountsCharactersNotBytes) {
    // 48 of them are 96 bytes yet come back whole, so the limit of 48 counts characters, not
    // bytes.
    const std::string n48 = repeat("ñ", 48);  // two bytes each
    EXPECT_EQ(launcher_win::shorten(n48), n48);
    // One character over the limit: the start is dropped and "..." put in front of the last 45
    // characters, 3 + 45 = 48 in all.
    EXPECT_EQ(launcher_win::shorten(repeat("ñ", 49)), "..." + repeat("ñ", 45));
    const std::string sixty = repeat("a", 10) + repeat("€", 49) + "z";  // three bytes each
    // 10 + 49 + 1 = 60 characters; the end is kept, so the result is "..." plus the last 45
    // characters, 44 of "€" and the "z", and the first 10 "a" and 5 "€" are dropped.
    EXPECT_EQ(launcher_win::shorten(sixty), "..." + repeat("€", 44) + "z");
    // With one byte per character the 48 characters are also 48 bytes.
    EXPECT_EQ(launcher_win::shorten(repeat("x", 49)).size(), 48u);
}

// A lone line feed gains a carriage return, an existing CRLF is not doubled, and a lone carriage
// return stays as it is.
TEST(Launcher, EachLineBreakBecomesOneCrLf) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\r\nb\nc\r\n\n", "a\r\nb\r\nc\r\n\r\n"},
        {"\n", "\r\n"},
        {"a\rb", "a\rb"},
        {"", ""},
    };
    // The input is streamed with the failure so the failing case can be told apart.
    for (const auto& [in, out] : cases) EXPECT_EQ(launcher_win::to_crlf(in), out) << in;
}

// initial_state reads last-rom.txt in the data folder and gives ready only when its trimmed text
// is valid UTF-8 naming a file that exists; any other case falls back to intro.
TEST(Launcher, InitialStateFromTheRememberedRom) {
    test::TempDir dir;
    // A space in both the folder and the file name checks that the path is taken whole, not split.
    const std::string rom = dir.file("my games/a b.sfc");
    fs::create_directories(fs::path(rom).parent_path());
    put(rom, "rom");
    const std::string remembered = dir.file("last-rom.txt");
    // Checked before last-rom.txt is written.
    EXPECT_EQ(launcher_win::initial_state(dir.path()), State::intro()) << "no file";
    // Leading blanks and the trailing CRLF are trimmed off before the path is checked.
    put(remembered, "  " + rom + "\r\n");
    EXPECT_EQ(launcher_win::initial_state(dir.path()), State::ready(rom)) << "blanks and a line break";
    // The folder exists, but it is not a file.
    put(remembered, dir.file("my games") + "\n");
    EXPECT_EQ(launcher_win::initial_state(dir.path()), State::intro()) << "a folder";
    // The bytes before the one invalid byte name the real ROM, so the intro comes from the invalid
    // encoding alone.
    put(remembered, rom + "\xff");
    EXPECT_EQ(launcher_win::initial_state(dir.path()), State::intro()) << "invalid UTF-8";
    // Only blanks and a line break, which trimming leaves empty.
    put(remembered, " \n");
    EXPECT_EQ(launcher_win::initial_state(dir.path()), State::intro()) << "empty";
    // The named file was never created.
    put(remembered, dir.file("gone.sfc"));
    EXPECT_EQ(launcher_win::initial_state(dir.path()), State::intro()) << "missing";
}

// view_of takes the state, Spanish or not, whether a ROM can be chosen, the list of games, and a
// last flag that allows the update box.
TEST(Launcher, WhatEachStateShows) {
    using V = launcher_win::View;
    const std::string intro_en =
        "Choose your ROM to play. It stays where it is: nothing is copied or sent anywhere.";
    const std::string intro_es =
        "Elige tu ROM para jugar. Se queda donde está: no se copia ni se envía a ningún sitio.";
    // The expected View lists its fields in order: message, message_shown, details, the main,
    // second and third button, update_box.
    struct Case {
        State state;
        bool spanish, can_choose;
        std::string games;
        V view;
    };
    const Case cases[] = {
        {State::intro(), false, true, "Demo, Other", {"Demo, Other\n\n" + intro_en, true, {}, "Choose ROM...", {}, {}, true}},
        {State::intro(), false, true, "", {intro_en, true, {}, "Choose ROM...", {}, {}, true}},
        {State::intro(), true, true, "Demo", {"Demo\n\n" + intro_es, true, {}, "Elegir ROM...", {}, {}, true}},
        {State::intro(), true, true, "", {intro_es, true, {}, "Elegir ROM...", {}, {}, true}},
        {State::ready("C:\\roms\\my game.sfc"), false, true, "Demo",
         {"Ready to play with:\n\nmy game.sfc", true, {}, "Play", "Change ROM...", {}, true}},
        {State::ready("C:\\roms\\my game.sfc"), true, true, "",
         {"Lista para jugar con:\n\nmy game.sfc", true, {}, "Jugar", "Cambiar ROM...", {}, true}},
        {State::ready("C:\\"), false, true, "", {"Ready to play with:\n\nC:\\", true, {}, "Play", "Change ROM...", {}, true}},
        {State::busy("Working..."), false, true, "Demo", {"Working...", true, {}, {}, {}, {}, false}},
        {State::ask("Go?"), true, true, "", {"Go?", true, {}, "Descargar", "Ahora no", {}, false}},
        {State::failed("T", "a\nb"), false, true, "Demo",
         {"", false, "a\r\nb", "Choose another ROM...", "Close", "Copy details", false}},
        {State::failed("T", "a\r\nb"), false, false, "",
         {"", false, "a\r\nb", {}, "Close", "Copy details", false}},
        {State::failed("T", ""), true, true, "",
         {"", false, "", "Elegir otra ROM...", "Cerrar", "Copiar detalle", false}},
        {State::failed("T", ""), true, false, "", {"", false, "", {}, "Cerrar", "Copiar detalle", false}},
    };
    // Intro puts the games list and a blank line above its text, and drops both when the list is
    // empty; ready shows only the file's last path part, or the whole path when it has none
    // ("C:\"); busy and ask hide the update box; failed hides the message, shows the details with
    // CRLF breaks, and has no main button when no ROM can be chosen.
    for (const Case& c : cases) {
        V v = launcher_win::view_of(c.state, c.spanish, c.can_choose, c.games, true);
        // Failures are labelled with the state's text and the language, as the cases share field
        // values.
        SCOPED_TRACE(c.state.text + (c.spanish ? " (es)" : " (en)"));
        EXPECT_EQ(v.message, c.view.message);
        EXPECT_EQ(v.message_shown, c.view.message_shown);
        EXPECT_EQ(v.details, c.view.details);
        EXPECT_EQ(v.main_button, c.view.main_button);
        EXPECT_EQ(v.second_button, c.view.second_button);
        EXPECT_EQ(v.third_button, c.view.third_button);
        EXPECT_EQ(v.update_box, c.view.update_box);
    }
    // With the last argument false the update box stays hidden even in the intro, which shows it
    // otherwise.
    EXPECT_FALSE(launcher_win::view_of(State::intro(), false, true, "", false).update_box);
}

// outcome_state picks the title from the exit code and whether the game had started; the error
// lines, joined by line feeds, become the detail.
TEST(Launcher, FailureStates) {
    struct Case {
        int code;
        bool spanish, started;
        std::vector<std::string> errors;
        State state;
    };
    const Case cases[] = {
        {2, false, false, {"error: unknown ROM", "Supported games:"},
         State::failed("ROM not recognised", "error: unknown ROM\nSupported games:")},
        {3, true, false, {}, State::failed("Hace falta un compilador de C", "")},
        {4, false, false, {"x"}, State::failed("The game could not be built", "x")},
        {1, false, false, {}, State::failed("Something went wrong", "")},
        {1, true, false, {}, State::failed("Algo ha fallado", "")},
        {-1, false, true, {}, State::failed("The game stopped with an error", "The game ended with exit code -1.")},
        {3, true, true, {},
         State::failed("El juego se cerró con un error", "El juego terminó con el código de salida 3.")},
        // The game could not be started: its error line is the detail.
        {4, false, true, {"error: cannot start the game: x"},
         State::failed("The game could not be built", "error: cannot start the game: x")},
        // The game stopped, and the run said what the stop means.
        {5, false, true, {"error: the game stopped at 00:8015", "The jump"},
         State::failed("The game stopped with an error",
                       "The game ended with exit code 5.\n\nerror: the game stopped at 00:8015\nThe jump")},
    };
    // The exit code is streamed with the failure, as several cases share it.
    for (const Case& c : cases)
        EXPECT_EQ(launcher_win::outcome_state(c.spanish, c.code, c.started, c.errors), c.state) << c.code;
}

// busy_text turns a build line into the launcher's own sentence: first build, rebuild after a
// change, flag or unchecked build, rebuild after damage; any other line is shown as it is. The
// "Try Again" case checks that a game's name containing "Again" is still a first build.
TEST(Launcher, BuildLinesInTheLaunchersWords) {
    const std::string first =
        "Getting the game ready for the first time. This can take a few minutes and only happens once.";
    const std::string again =
        "Getting the game ready again, as the program or its settings changed. This can take a few minutes.";
    struct Case {
        std::string_view line;
        bool spanish;
        std::string shown;
    };
    const Case cases[] = {
        {"Building Demo for the first time: this takes a few minutes and happens only once.", false, first},
        {"Building Demo again because the program or its profile changed: this takes a few minutes.", false, again},
        {"Building Demo again with --fast: this takes a few minutes.", false, again},
        {"Building Try Again for the first time: this takes a few minutes and happens only once.", false, first},
        {"Building Demo again because the program or its profile changed: this takes a few minutes.", true,
         "Preparando el juego de nuevo, porque el programa o sus ajustes han cambiado. Puede tardar unos minutos."},
        {"Building Demo again because the built game was damaged (game.exe is 4096 bytes, 287072 when it was "
         "built): this takes a few minutes.",
         false, "Getting the game ready again, as the game made before was damaged. This can take a few minutes."},
        {"Building Demo again because the built game was damaged (game.exe is missing): this takes a few minutes.",
         true, "Preparando el juego de nuevo, porque el que se preparó antes estaba dañado. Puede tardar unos minutos."},
        {"Building Demo again because its earlier build cannot be checked (it holds no record of its game): this "
         "takes a few minutes.",
         false, again},
        {"warning: entry at 3F:8010 is past the end of the image", false,
         "warning: entry at 3F:8010 is past the end of the image"},
    };
    for (const Case& c : cases) EXPECT_EQ(launcher_win::busy_text(c.line, c.spanish), c.shown) << c.line;
}

// ---- the window thread, once per process ----

BOOL CALLBACK count_window(HWND hwnd, LPARAM count) {
    // Only windows of this process count, so launcher windows of other processes on the same
    // display are ignored.
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    // The class name is cut at 31 characters, which still holds the whole of "VannicLauncher".
    wchar_t cls[32] = {};
    ::GetClassNameW(hwnd, cls, 32);
    // The count comes in through the LPARAM as a pointer to the caller's int; returning TRUE keeps
    // the enumeration going over every top-level window.
    if (pid == ::GetCurrentProcessId() && std::wstring_view(cls) == L"VannicLauncher") ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Counts the top-level launcher windows this process owns.
int launcher_windows() {
    int count = 0;
    ::EnumWindows(count_window, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Reads the first child of class Static of the launcher window, the message label, up to 1023
// characters.
std::string label_text() {
    HWND hwnd = static_cast<HWND>(launcher_win::launcher().hwnd.load());
    wchar_t text[1024] = {};
    ::GetWindowTextW(::FindWindowExW(hwnd, nullptr, L"Static", nullptr), text, 1024);
    return platform::from_wide(text);
}

// Waits until the window shows the text in its message label, for a minute
// at most (a loaded machine serves the window thread late).
bool shows(const std::string& text) {
    // The deadline is fixed once, so polling time counts against the one minute.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (label_text() != text) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Polls every 10 milliseconds instead of waiting on any signal from the window thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(Launcher, OneWindowThreadPerProcess) {
    test::TempDir dir;
    // init stores the data folder on its first call only.
    launcher_win::init(dir.path(), true);
    launcher_win::init("elsewhere", false);
    EXPECT_EQ(launcher_win::launcher().data_dir, dir.path()) << "a second init changes nothing";

    // Before the window exists a state goes nowhere.
    launcher_win::post_state(State::busy("too early"));
    // post_state before the window exists neither starts the window nor its thread.
    EXPECT_FALSE(launcher_win::window_started());

    // Two threads race to open the window; only one window may result, and which state it opens in
    // depends on the race.
    std::thread a([] { launcher_win::ensure_window(State::busy("first")); });
    std::thread b([] { launcher_win::ensure_window(State::busy("second")); });
    a.join();
    b.join();
    // ensure_window returns only once the window handle is set, for both callers.
    ASSERT_NE(launcher_win::launcher().hwnd.load(), nullptr) << "both return once the window exists";
    EXPECT_EQ(launcher_windows(), 1);
    const std::string first = label_text();
    EXPECT_TRUE(first == "first" || first == "second") << first;

    launcher_win::post_state(State::busy("later"));
    EXPECT_TRUE(shows("later"));

    // port::main takes the handle out before it waits: no second thread or
    // window comes of a later status line.
    auto taken = launcher_win::take_ui_thread();
    ASSERT_TRUE(taken.has_value());
    EXPECT_FALSE(launcher_win::take_ui_thread().has_value());
    // After the handle is taken, ensure_window neither opens a second window nor changes the
    // label.
    launcher_win::ensure_window(State::busy("again"));
    EXPECT_EQ(launcher_windows(), 1);
    EXPECT_TRUE(shows("later"));
    // Taking the handle does not stop states from reaching the window.
    launcher_win::post_state(State::busy("still shown"));
    EXPECT_TRUE(shows("still shown"));

    // A second question replaces the first, whose asker gets no; the main
    // button answers the second.
    std::optional<bool> first_answer, second_answer;
    // ask blocks until answered, so it runs on its own thread.
    std::thread asker1([&] { first_answer = launcher_win::ask("first question"); });
    // Waiting for the first question to show fixes the order of the two asks.
    ASSERT_TRUE(shows("first question"));
    std::thread asker2([&] { second_answer = launcher_win::ask("second question"); });
    // The first asker returns false as soon as the second question replaces its own.
    asker1.join();
    EXPECT_EQ(first_answer, false);
    ASSERT_TRUE(shows("second question"));
    HWND hwnd = static_cast<HWND>(launcher_win::launcher().hwnd.load());
    ::PostMessageW(hwnd, WM_COMMAND, 1, 0);
    asker2.join();
    EXPECT_EQ(second_answer, true);
    // After the answer the window shows "Working...", not the state shown before the questions.
    EXPECT_TRUE(shows("Working..."));

    // The window thread ends the process when its window goes; this test
    // leaves the window open and never waits for its thread.
    new std::optional<platform::Thread>(std::move(taken));
}

}  // namespace
}  // namespace ostrel
