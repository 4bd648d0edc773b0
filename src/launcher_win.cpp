// The launcher window: its record and states, the window thread, the
// controls and their painting, the buttons' actions, the jobs and the
// launcher's reporter. Sizes are given at 96 DPI and scaled by the screen's.
#ifdef _WIN32

#include "launcher_win.hpp"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "games.hpp"
#include "request.hpp"
#include "update.hpp"

namespace ostrel::launcher_win {

// The code the whole process ends with: ui_thread hands it to ExitProcess once the message loop
// ends. end_job stores the run's code there, and install_update stores 0 before closing the
// window.
std::atomic<std::int32_t> EXIT_CODE{0};

namespace {

// ---- texts ----

constexpr Texts ENGLISH = {
    "Choose your ROM to play. It stays where it is: nothing is copied or sent anywhere.",
    "Ready to play with:",
    "Choose ROM...",
    "Play",
    "Change ROM...",
    "Download",
    "Not now",
    "Choose another ROM...",
    "Close",
    "Copy details",
    "Copied to the clipboard.",
    "Check for updates (uses the Internet)",
    "SNES games on your PC, from your own ROM",
    "Working...",
    "Getting the game ready for the first time. This can take a few minutes and only happens once.",
    "Getting the game ready again, as the program or its settings changed. This can take a few minutes.",
    "Getting the game ready again, as the game made before was damaged. This can take a few minutes.",
    "No C compiler was found on this machine. To build the game, {} ({} KiB) can be downloaded from {} and kept in "
    "{}.\n\nNothing about your ROM is sent; it is the only download.",
    "The game stopped with an error",
    "The game ended with exit code {}.",
    "ROM not recognised",
    "A C compiler is needed",
    "The game could not be built",
    "Something went wrong",
    "SNES ROM (*.sfc;*.smc)",
    "All files (*.*)",
    "Choose your ROM",
    "New version",
    "Version {tag} is available (you have {current}).\n\nYes: download and install it now (your saves stay).\nNo: "
    "not now.\nCancel: skip this version.",
    "You are up to date.",
    "Could not check for updates (is there an Internet connection?).",
    "Downloading and installing the new version. Do not close the window...",
    "Updated. The launcher restarts.",
    "Could not update:",
};

// Entries are matched to the Texts fields by position, in the same order as ENGLISH. The {} and
// {tag}/{current} placeholders must stay as they are in the English entry, because these texts are
// filled in by formatting.
constexpr Texts SPANISH = {
    "Elige tu ROM para jugar. Se queda donde está: no se copia ni se envía a ningún sitio.",
    "Lista para jugar con:",
    "Elegir ROM...",
    "Jugar",
    "Cambiar ROM...",
    "Descargar",
    "Ahora no",
    "Elegir otra ROM...",
    "Cerrar",
    "Copiar detalle",
    "Copiado al portapapeles.",
    "Buscar actualizaciones (usa Internet)",
    "Juegos de SNES en tu PC, desde tu propia ROM",
    "Trabajando...",
    "Preparando el juego por primera vez. Puede tardar unos minutos y solo ocurre una vez.",
    "Preparando el juego de nuevo, porque el programa o sus ajustes han cambiado. Puede tardar unos minutos.",
    "Preparando el juego de nuevo, porque el que se preparó antes estaba dañado. Puede tardar unos minutos.",
    "No se ha encontrado ningún compilador de C en este equipo. Para construir el juego se puede descargar {} ({} "
    "KiB) de {} y guardarlo en {}.\n\nNo se envía nada de tu ROM; es la única descarga.",
    "El juego se cerró con un error",
    "El juego terminó con el código de salida {}.",
    "ROM no reconocida",
    "Hace falta un compilador de C",
    "No se pudo construir el juego",
    "Algo ha fallado",
    "ROM de SNES (*.sfc;*.smc)",
    "Todos los archivos (*.*)",
    "Elige tu ROM",
    "Versión nueva",
    "Hay una versión nueva: {tag} (tienes la {current}).\n\nSí: descargarla e instalarla ahora (las partidas se "
    "conservan).\nNo: ahora no.\nCancelar: omitir esta versión.",
    "Estás al día.",
    "No se pudo comprobar si hay actualizaciones (¿hay conexión a Internet?).",
    "Descargando e instalando la versión nueva. No cierres la ventana...",
    "Actualizado. El lanzador se reinicia.",
    "No se pudo actualizar:",
};

// last-rom.txt holds one path.
constexpr std::uint64_t MAX_REMEMBERED = 64 * 1024;

// Flushes stdout first so that earlier output is not lost behind the error line, then aborts. It
// never returns.
[[noreturn]] void fatal(std::string_view what) {
    platform::flush_stdout();
    platform::write_stderr(fmt::format("error: internal: {}\n", what));
    std::abort();
}

// A function-local static, so the mutex exists before its first use whatever the order of static
// initialisation. It guards only init.
std::mutex& record_lock() {
    static std::mutex lock;
    return lock;
}

// The one Launcher of the process. init makes it and it is never freed. It is atomic so that
// launcher() can read it without taking record_lock.
std::atomic<Launcher*> record{nullptr};

// Null until ui_thread stores the handle, and still null if the window could not be made. Callers
// test it before posting or waiting on the window.
HWND window() { return static_cast<HWND>(launcher().hwnd.load()); }

std::wstring wide(std::string_view text) { return platform::to_wide(text); }

// ---- scaling ----

// The screen's DPI, at least 96; 0 when the screen cannot be asked.
int screen_dpi() {
    HDC dc = ::GetDC(nullptr);
    if (!dc) return 0;
    int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
    ::ReleaseDC(nullptr, dc);
    // A lower reported DPI is raised to 96, so the layout never shrinks below its design size.
    return std::max(dpi, 96);
}

// Maps 96-DPI layout units to pixels, with integer division that truncates. For example, at 144
// DPI, 540 becomes 540*144/96 = 810. When the DPI cannot be read, values are used unscaled. The
// screen's DC is asked again on every call.
int scale(int v) {
    const int dpi = screen_dpi();
    return dpi ? v * dpi / 96 : v;
}

RECT scaled_rect(int left, int top, int right, int bottom) {
    return RECT{scale(left), scale(top), scale(right), scale(bottom)};
}

// ---- the window's resources ----

constexpr COLORREF BAND = 0x3B2214, BAND_FAILED = 0x221E5A;
// COLORREF keeps red in the low byte and blue in the high byte, so these constants read backwards
// from web-style hex.
constexpr COLORREF STRIP = 0xE6D84F, STRIP_FAILED = 0x5858E0;
constexpr COLORREF WHITE = 0xFFFFFF, TAGLINE = 0xC8B39F, BACKGROUND = 0xFAF7F5, STATIC_TEXT = 0x33291F;
constexpr COLORREF FACE = 0xA88C1B, FACE_PRESSED = 0x887016;
// The style has no thick frame and no maximise box, so the window cannot be resized and its fixed
// layout holds.
constexpr DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Added to every draw_text call: a single line, '&' drawn literally rather than as a mnemonic, and
// text cut with an ellipsis when it does not fit.
constexpr UINT TEXT_FORMAT = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

// Built in on_create. The icon handle is null when LoadImageW fails, and on_paint checks for that
// before drawing it.
struct Theme {
    HFONT title_font, text_font, bold_font;
    HBRUSH background;
    HICON icon;  // may be none
};

// The child windows made in on_create. The buttons have ids 1 to 3, the checkbox has id 4, and the
// message and details boxes have id 0.
struct Controls {
    HWND message, details, main_button, second_button, third_button, update_box;
};

// Made once, when the window is made, and kept for the life of the process.
std::optional<Theme> theme;
// Both are optional because messages can arrive before on_create has filled them (erase, paint,
// draw item, colours). Each of those handlers skips its work while they are empty.
std::optional<Controls> controls;

// A negative height asks for the character height rather than the cell height. For example, 10 pt
// at 96 DPI gives -(10*96/72) = -13. When the DPI is unknown, 96 is used.
HFONT make_font(int points, int weight) {
    int dpi = screen_dpi();
    if (!dpi) dpi = 96;
    return ::CreateFontW(-(points * dpi / 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                         L"Segoe UI");
}

// Positions and sizes are in 96-DPI units and scaled here. The id travels in the HMENU slot as the
// child's id, which WM_COMMAND later reports in LOWORD(wparam).
HWND make_control(HWND parent, const wchar_t* cls, std::string_view text, DWORD style, int id, int left, int top,
                  int width, int height, HFONT font) {
    HWND control = ::CreateWindowExW(0, cls, wide(text).c_str(), style | WS_CHILD, scale(left), scale(top),
                                     scale(width), scale(height), parent,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                     ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return control;
}

// Selects the font and puts back the previous one, so the DC is left as it was found. The rect is
// a copy, so DrawTextW cannot change the caller's.
void draw_text(HDC dc, std::string_view text, HFONT font, COLORREF colour, RECT rect, UINT format) {
    HGDIOBJ previous = ::SelectObject(dc, font);
    ::SetTextColor(dc, colour);
    std::wstring w = wide(text);
    ::DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &rect, format | TEXT_FORMAT);
    ::SelectObject(dc, previous);
}

void set_text(HWND control, std::string_view text) { ::SetWindowTextW(control, wide(text).c_str()); }

void show(HWND control, bool shown) { ::ShowWindow(control, shown ? SW_SHOW : SW_HIDE); }

// Reads the control's own WS_VISIBLE style. It is therefore true for a shown control even while
// the whole window is hidden.
bool is_shown(HWND control) { return (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

// Creates and deletes a brush on each call, so no GDI object outlives the fill.
void fill(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
}

// Returns a copy taken under state_lock, so a reader never sees a State that apply_state is
// halfway through writing.
State current_state() {
    Launcher& l = launcher();
    std::lock_guard<std::mutex> held(l.state_lock);
    return l.state;
}

// ---- the window's messages ----

void on_create(HWND hwnd) {
    // A separate font object of the same size as the theme's text font, used by every control.
    // Like the theme's objects, it is kept for the life of the process.
    HFONT control_font = make_font(10, 400);
    Theme made{make_font(17, 600), make_font(10, 400), make_font(10, 600), ::CreateSolidBrush(BACKGROUND),
               static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               scale(56), scale(56), 0))};
    // Only the first window made sets the theme, and only the first sets the controls (below).
    if (!theme) theme = made;
    const Texts& t = texts(launcher().spanish);
    Controls c{};
    // The message and details boxes share one rectangle. The Failed view is the only one with
    // details, and it hides the message, so the two never show together.
    c.message = make_control(hwnd, L"STATIC", "", WS_VISIBLE, 0, 24, 107, 492, 150, control_font);
    c.details = make_control(hwnd, L"EDIT", "",
                             WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 0, 24,
                             107, 492, 150, control_font);
    // The third button sits at the left, the main button in the middle (204) and the second at the
    // right (366). Their ids are 3, 1 and 2.
    c.third_button = make_control(hwnd, L"BUTTON", "", WS_TABSTOP | BS_PUSHBUTTON, 3, 24, 286, 150, 34, control_font);
    c.second_button =
        make_control(hwnd, L"BUTTON", "", WS_TABSTOP | BS_PUSHBUTTON, 2, 366, 286, 150, 34, control_font);
    // Owner-drawn, so Windows sends WM_DRAWITEM and on_draw_item paints it in the band's colours.
    c.main_button = make_control(hwnd, L"BUTTON", "", WS_TABSTOP | BS_OWNERDRAW, 1, 204, 286, 150, 34, control_font);
    // Made without WS_VISIBLE, like the buttons and the details box. apply_state decides which of
    // them show.
    c.update_box =
        make_control(hwnd, L"BUTTON", t.update_box, WS_TABSTOP | BS_AUTOCHECKBOX, 4, 24, 256, 330, 22, control_font);
    // The saved check setting is read only when app info exists. Without it, view_of never shows
    // the box, because updatable is app.has_value().
    if (launcher().app)
        ::SendMessageW(c.update_box, BM_SETCHECK, update::load_state(launcher().data_dir).check ? 1 : 0, 0);
    if (!controls) controls = c;
}

// Before the theme exists it still pairs BeginPaint with EndPaint, which validates the region so
// that WM_PAINT is not sent again and again.
void on_paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    if (!theme) {
        ::EndPaint(hwnd, &ps);
        return;
    }
    const State state = current_state();
    const bool failed = state.kind == State::Kind::Failed;
    // In the Failed state, the band's large line shows the failure title and the program's name
    // moves down to the tagline line.
    const std::string title = failed ? state.text : "vannic";
    const std::string tagline = failed ? "vannic" : std::string(texts(launcher().spanish).tagline);
    // An 84-unit band with a 3-unit strip beneath it. The controls start lower, at 107.
    fill(dc, scaled_rect(0, 0, 540, 84), failed ? BAND_FAILED : BAND);
    fill(dc, scaled_rect(0, 84, 540, 87), failed ? STRIP_FAILED : STRIP);
    if (theme->icon) ::DrawIconEx(dc, scale(24), scale(14), theme->icon, scale(56), scale(56), 0, nullptr, DI_NORMAL);
    ::SetBkMode(dc, TRANSPARENT);
    draw_text(dc, title, theme->title_font, WHITE, scaled_rect(96, 14, 516, 46), 0);
    draw_text(dc, tagline, theme->text_font, TAGLINE, scaled_rect(96, 46, 516, 72), 0);
    ::EndPaint(hwnd, &ps);
}

// Paints the main button: the window background, then a rounded face that turns darker while
// pressed, the button's own text in bold white, and a focus rectangle when it has focus.
void on_draw_item(const DRAWITEMSTRUCT& item) {
    if (!theme) return;
    HDC dc = item.hDC;
    ::FillRect(dc, &item.rcItem, theme->background);
    const COLORREF face = (item.itemState & ODS_SELECTED) ? FACE_PRESSED : FACE;
    HBRUSH brush = ::CreateSolidBrush(face);
    HPEN pen = ::CreatePen(PS_SOLID, 1, face);
    HGDIOBJ old_brush = ::SelectObject(dc, brush);
    HGDIOBJ old_pen = ::SelectObject(dc, pen);
    int dpi = screen_dpi();
    if (!dpi) dpi = 96;
    ::RoundRect(dc, item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom, dpi / 12, dpi / 12);
    ::SelectObject(dc, old_brush);
    ::SelectObject(dc, old_pen);
    ::DeleteObject(brush);
    ::DeleteObject(pen);
    // Text longer than 127 characters is cut by GetWindowTextW. A result of 0 or less (empty text
    // or a failure) draws nothing, thanks to the max with 0.
    wchar_t buffer[128];
    const int n = ::GetWindowTextW(item.hwndItem, buffer, 128);
    ::SetBkMode(dc, TRANSPARENT);
    draw_text(dc, platform::from_wide(std::wstring_view(buffer, static_cast<std::size_t>(std::max(n, 0)))),
              theme->bold_font, WHITE, item.rcItem, DT_CENTER | DT_VCENTER);
    // The focus rectangle is inset by dpi/24, which is 4 pixels at 96 DPI.
    if (item.itemState & ODS_FOCUS) {
        RECT focus = item.rcItem;
        ::InflateRect(&focus, -(dpi / 24), -(dpi / 24));
        ::DrawFocusRect(dc, &focus);
    }
}

// The system's file dialog; the chosen path, or nothing when cancelled.
std::optional<std::string> choose_rom_dialog(HWND owner) {
    const Texts& t = texts(launcher().spanish);
    const std::string start = port::last_rom_dir(launcher().data_dir);
    const std::wstring start_w = wide(start);
    std::wstring filter = wide(t.file_filter_roms);
    // The filter is pairs of a display text and a pattern, each ended by a NUL. The wstring's own
    // terminator after the last explicit NUL gives the double NUL that ends the list.
    filter += L'\0';
    filter += L"*.sfc;*.smc";
    filter += L'\0';
    filter += wide(t.file_filter_all);
    filter += L'\0';
    filter += L"*.*";
    filter += L'\0';
    const std::wstring title = wide(t.choose_title);
    // Zero-filled so the dialog opens with no file name. The chosen path is read back up to its
    // first NUL.
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // An empty remembered folder passes null, letting the dialog pick its own starting folder.
    ofn.lpstrInitialDir = start.empty() ? nullptr : start_w.c_str();
    ofn.lpstrTitle = title.c_str();
    // Only existing files can be chosen, and OFN_NOCHANGEDIR keeps the process's current directory
    // as it was.
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&ofn)) return std::nullopt;
    return platform::from_wide(std::wstring_view(file.data()));
}

// Takes the pending sender under answer_lock and leaves none behind, so a second click sends
// nothing. The send happens outside the lock. The window then shows Busy at once while the asking
// thread carries on.
void answer(bool yes) {
    Launcher& l = launcher();
    std::optional<OneShot<bool>::Sender> sender;
    {
        std::lock_guard<std::mutex> held(l.answer_lock);
        sender.swap(l.answer);
    }
    if (sender) sender->send(yes);
    apply_state(State::busy(std::string(texts(l.spanish).working)));
}

// The details are converted to CRLF and UTF-16 and copied with their terminating NUL: "ab" is 3
// wchar_t, which is 6 bytes. Every failure path closes the clipboard again.
void copy_details(HWND hwnd, const std::string& detail) {
    if (!::OpenClipboard(hwnd)) return;
    ::EmptyClipboard();
    const std::wstring text = wide(to_crlf(detail));
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* locked = memory ? ::GlobalLock(memory) : nullptr;
    if (!locked) {
        if (memory) ::GlobalFree(memory);
        ::CloseClipboard();
        return;
    }
    std::memcpy(locked, text.c_str(), bytes);
    ::GlobalUnlock(memory);
    // The clipboard owns the memory only when it took it.
    const bool placed = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!placed) ::GlobalFree(memory);
    ::CloseClipboard();
    // The third button reads "Copied" only when the clipboard really took the text. The next
    // apply_state of a Failed view restores its label.
    if (placed && controls) set_text(controls->third_button, texts(launcher().spanish).copied);
}

void on_button(HWND hwnd, int id) {
    const State state = current_state();
    // Enter sends id 1 in every state; it acts only while the button shows.
    if (id == 1 && !(controls && is_shown(controls->main_button))) return;
    using Kind = State::Kind;
    // A cancelled dialog starts nothing and leaves the current state on screen.
    auto choose = [&] {
        if (auto rom = choose_rom_dialog(hwnd)) start_job(*rom);
    };
    switch (state.kind) {
    case Kind::Intro:
        if (id == 1) choose();
        break;
    case Kind::Ready:
        // In Ready, the state's text holds the ROM's full path. The view shows only its file name.
        if (id == 1) start_job(state.text);
        if (id == 2) choose();
        break;
    case Kind::Busy: break;
    // The main button answers yes and any other button answers no. The Busy state set by answer
    // replaces the question.
    case Kind::Ask: answer(id == 1); break;
    case Kind::Failed:
        if (id == 1) choose();
        // Destroying the window ends the message loop, and ui_thread then exits the process with
        // the failing code still held in EXIT_CODE.
        if (id == 2) ::DestroyWindow(hwnd);
        if (id == 3) copy_details(hwnd, state.detail);
        break;
    }
}

// Saves the checkbox's new setting. Ticking it also starts a manual check on a detached thread,
// while unticking only saves. The lambda holds its own copy of the app info.
void on_update_box() {
    if (!controls) return;
    const auto& info = launcher().app;
    if (!info) return;
    const bool checked = ::SendMessageW(controls->update_box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    update::set_check(launcher().data_dir, checked);
    if (checked) start_or_stop([info = *info] { manual_update_thread(info); }, "the update check");
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    case WM_PAINT: on_paint(hwnd); return 0;
    case WM_CLOSE: ::DestroyWindow(hwnd); return 0;
    // Fills the client area with the theme's background. Returning 1 tells Windows the background
    // is erased, even before the theme exists.
    case WM_ERASEBKGND:
        if (theme) {
            RECT client;
            ::GetClientRect(hwnd, &client);
            ::FillRect(reinterpret_cast<HDC>(wparam), &client, theme->background);
        }
        return 1;
    // Only the main button is owner-drawn, so this message comes only for it.
    case WM_DRAWITEM: on_draw_item(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)); return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        // Ids 1 to 3 come from the buttons (or from Enter, through IsDialogMessageW) and id 4 from
        // the checkbox. The id-0 boxes are ignored.
        if (id >= 1 && id <= 3) on_button(hwnd, id);
        if (id == 4) on_update_box();
        return 0;
    }
    // Buttons draw their text transparently over the window's background brush.
    case WM_CTLCOLORBTN:
        ::SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(theme ? theme->background : nullptr);
    // Static controls, and the read-only edit box, ask for their colours here.
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wparam);
        ::SetBkMode(dc, TRANSPARENT);
        // The read-only details box keeps a white field.
        if (controls && reinterpret_cast<HWND>(lparam) == controls->details)
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        ::SetTextColor(dc, STATIC_TEXT);
        return reinterpret_cast<LRESULT>(theme ? theme->background : nullptr);
    }
    // Takes over the State that post_state allocated. The unique_ptr frees it once it has been
    // applied.
    case WM_APP_STATE: {
        std::unique_ptr<State> state(reinterpret_cast<State*>(lparam));
        apply_state(*state);
        return 0;
    }
    // Sent when the game starts, so the launcher is out of the way while it runs. WM_APP_SHOW
    // brings it back after a failure.
    case WM_APP_HIDE: ::ShowWindow(hwnd, SW_HIDE); return 0;
    case WM_APP_SHOW:
        ::ShowWindow(hwnd, SW_SHOW);
        ::SetForegroundWindow(hwnd);
        return 0;
    case WM_APP_CLOSE: ::DestroyWindow(hwnd); return 0;
    default: return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// The window thread: makes the window, shows the first state, signals the
// thread that waits for it, and runs the messages until the window is gone;
// then it ends the process.
void ui_thread(State initial, OneShot<bool>::Sender ready) {
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSW cls{};
    cls.lpfnWndProc = window_proc;
    cls.hInstance = module;
    cls.hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(1));
    cls.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    cls.lpszClassName = L"VannicLauncher";
    (void)::RegisterClassW(&cls);

    // A 540×340 client area at 96 DPI. AdjustWindowRect grows it to the outer size, including the
    // caption and borders.
    RECT rect{0, 0, scale(540), scale(340)};
    ::AdjustWindowRect(&rect, WINDOW_STYLE, FALSE);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    // Centred across the screen and placed a third of the way down.
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 3;
    HWND hwnd = ::CreateWindowExW(0, L"VannicLauncher", L"vannic", WINDOW_STYLE, x, y, width, height, nullptr,
                                  nullptr, module, nullptr);
    // The ready signal is sent even on failure, so ensure_window does not wait forever. window()
    // then stays null: ask answers no and posts go nowhere.
    if (!hwnd) {
        ready.send(true);
        return;
    }
    // The handle is stored before the first apply_state, which repaints through window(). The
    // controls already exist because WM_CREATE ran inside CreateWindowExW.
    launcher().hwnd.store(hwnd);
    apply_state(initial);
    ::ShowWindow(hwnd, SW_SHOW);
    ::SetForegroundWindow(hwnd);
    // The waiting thread is released only after the first state is on screen.
    ready.send(true);

    MSG msg;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the loop. IsDialogMessageW
    // gives Tab movement between tab-stop controls and turns Enter into id 1.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!::IsDialogMessageW(hwnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // Ends the whole process with EXIT_CODE, without waiting for detached threads such as a
    // running job or update check.
    platform::flush_stdout();
    ::ExitProcess(static_cast<UINT>(EXIT_CODE.load()));
}

// The profile names joined by ", ", for example "A, B". It is empty when loading fails or there
// are no profiles.
std::string game_list() {
    auto profiles = games::load_profiles({});
    if (!profiles) return "";
    std::string list;
    for (const GameProfile& p : profiles->profiles) list += (list.empty() ? "" : ", ") + p.name;
    return list;
}

// One newline between lines and none at the end. No lines give an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

}  // namespace

// ---- the record and the window thread ----

void init(const std::string& data_dir, bool can_choose_rom) {
    // Only the first call makes the record. Later calls return without using their arguments.
    std::lock_guard<std::mutex> held(record_lock());
    if (record.load()) return;
    // Never deleted, so the reference that launcher() returns stays valid for the life of the
    // process.
    auto* made = new Launcher;
    made->data_dir = data_dir;
    made->can_choose_rom = can_choose_rom;
    // The low 10 bits of a LANGID are the primary language, and 0x0A is Spanish. Any other
    // language gets the English texts.
    made->spanish = (::GetUserDefaultUILanguage() & 0x3FF) == 0x0A;
    made->app = update::app_info();
    record.store(made);
}

Launcher& launcher() {
    Launcher* l = record.load();
    // Every function that reaches launcher() needs init to have run first. Without it, the process
    // aborts.
    if (!l) fatal("launcher window not initialised");
    return *l;
}

const Texts& texts(bool spanish) { return spanish ? SPANISH : ENGLISH; }

State initial_state(const std::string& data_dir) {
    // Ready only when last-rom.txt can be read (at most MAX_REMEMBERED bytes), holds a non-empty
    // path once trimmed, and that path is a regular file. Otherwise the state is Intro.
    auto text = platform::read_text(path::join(data_dir, "last-rom.txt"), MAX_REMEMBERED);
    if (!text) return State::intro();
    const std::string rom(trim_white_space(*text));
    if (rom.empty()) return State::intro();
    auto meta = platform::metadata(rom);
    if (!meta || meta->kind != platform::FileKind::File) return State::intro();
    return State::ready(rom);
}

void ensure_window(State initial) {
    Launcher& l = launcher();
    std::lock_guard<std::mutex> held(l.ui_lock);
    // Started once per process, whatever became of the thread's handle.
    if (l.ui_started) return;
    auto [sender, receiver] = OneShot<bool>::make();
    // The thread's callable captures only a shared pointer, and ui_thread moves the state and the
    // sender out of it.
    auto body = std::make_shared<std::pair<State, OneShot<bool>::Sender>>(std::move(initial), std::move(sender));
    auto thread = platform::Thread::start([body] { ui_thread(std::move(body->first), std::move(body->second)); });
    // Failing to start the window thread aborts the process.
    if (!thread) fatal(fmt::format("cannot start the launcher window's thread: {}", thread.error().text()));
    l.ui_thread = std::move(*thread);
    l.ui_started = true;
    // The lock is held while waiting: a second caller returns only once the
    // window exists.
    (void)receiver.receive();
}

// Hands the thread's handle out once; later calls get nothing. ui_started stays true, so the
// window is never started again.
std::optional<platform::Thread> take_ui_thread() {
    Launcher& l = launcher();
    std::lock_guard<std::mutex> held(l.ui_lock);
    std::optional<platform::Thread> out;
    out.swap(l.ui_thread);
    return out;
}

bool window_started() {
    Launcher& l = launcher();
    std::lock_guard<std::mutex> held(l.ui_lock);
    return l.ui_started;
}

// Ownership of the heap State passes to the window only when PostMessageW succeeds. Otherwise the
// unique_ptr frees it, and with no window the state is simply dropped.
void post_state(State state) {
    auto box = std::make_unique<State>(std::move(state));
    HWND hwnd = window();
    if (hwnd && ::PostMessageW(hwnd, WM_APP_STATE, 0, reinterpret_cast<LPARAM>(box.get()))) (void)box.release();
}

// Does nothing while there is no window.
void post(unsigned message) {
    if (HWND hwnd = window()) ::PostMessageW(hwnd, message, 0, 0);
}

// Turns a state into texts and visibility: an optional field that is set means its control is
// shown. Intro puts the game list above its text, as "A, B" + blank line + intro. Busy shows only
// its message. Failed offers a new ROM only when can_choose_rom is set.
View view_of(const State& state, bool spanish, bool can_choose_rom, const std::string& games, bool updatable) {
    const Texts& t = texts(spanish);
    View v;
    using Kind = State::Kind;
    switch (state.kind) {
    case Kind::Intro:
        v.message = games.empty() ? std::string(t.intro) : fmt::format("{}\n\n{}", games, t.intro);
        v.main_button = t.choose_rom;
        v.update_box = updatable;
        break;
    case Kind::Ready: {
        auto name = path::file_name(state.text);
        // Shows the ROM's file name when it has one, otherwise the path in display form.
        v.message = fmt::format("{}\n\n{}", t.ready, name ? lossy_utf8(*name) : path::display(state.text));
        v.main_button = t.play;
        v.second_button = t.change_rom;
        v.update_box = updatable;
        break;
    }
    case Kind::Busy: v.message = state.text; break;
    case Kind::Ask:
        v.message = state.text;
        v.main_button = t.download;
        v.second_button = t.not_now;
        break;
    case Kind::Failed:
        v.message_shown = false;
        v.details = to_crlf(state.detail);
        if (can_choose_rom) v.main_button = t.choose_another;
        v.second_button = t.close;
        v.third_button = t.copy_details;
        break;
    }
    return v;
}

// Runs on the window thread: from the window procedure, answer, start_job and ui_thread. Other
// threads go through post_state. Calling it before the controls exist aborts.
void apply_state(const State& state) {
    Launcher& l = launcher();
    if (!controls) fatal("controls");
    // Only the first screen lists the games: the profiles are read for it alone.
    const std::string games = state.kind == State::Kind::Intro ? game_list() : "";
    const View v = view_of(state, l.spanish, l.can_choose_rom, games, l.app.has_value());
    set_text(controls->message, v.message);
    show(controls->message, v.message_shown);
    if (v.details) set_text(controls->details, *v.details);
    show(controls->details, v.details.has_value());
    for (auto [button, text] : {std::pair{controls->main_button, &v.main_button},
                                std::pair{controls->second_button, &v.second_button}}) {
        // A hidden button keeps its last text, since the text is set only when the view gives one.
        if (*text) set_text(button, **text);
        show(button, text->has_value());
    }
    show(controls->update_box, v.update_box);
    if (v.third_button) set_text(controls->third_button, *v.third_button);
    show(controls->third_button, v.third_button.has_value());
    {
        std::lock_guard<std::mutex> held(l.state_lock);
        // The state is stored only after the controls are updated. The repaint that follows draws
        // the band from it, and UpdateWindow paints at once rather than waiting.
        l.state = state;
    }
    if (HWND hwnd = window()) {
        ::InvalidateRect(hwnd, nullptr, TRUE);
        ::UpdateWindow(hwnd);
    }
}

// A CRLF already present is kept as one pair, a lone "\n" gains a "\r", and a lone "\r" is left as
// it is. For example, "a\nb\r\nc" becomes "a\r\nb\r\nc".
std::string to_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // its "\n" follows
        if (text[i] == '\n') out += '\r';
        out += text[i];
    }
    return out;
}

// Counts characters by code point, using next_code_point to advance pos. Up to 48 are kept whole.
// Longer text becomes "..." followed by the last 45 characters: 50 characters keep indexes 5 to
// 49.
std::string shorten(std::string_view text) {
    std::vector<std::size_t> starts;  // where each character begins
    for (std::size_t pos = 0; pos < text.size();) {
        starts.push_back(pos);
        (void)next_code_point(text, pos);
    }
    if (starts.size() <= 48) return std::string(text);
    return "..." + std::string(text.substr(starts[starts.size() - 45]));
}

// ---- updates ----

int message_box(std::string_view text, std::string_view caption, unsigned flags) {
    // Owned by the window when there is one, so the box is modal to it. Returns the id of the
    // button pressed.
    return ::MessageBoxW(window(), wide(text).c_str(), wide(caption).c_str(), flags);
}

namespace {

// One install per process: the automatic and the manual check can both
// reach Yes, and two installs would share one work folder.
std::atomic<bool> installing{false};

void install_update(const update::AppInfo& info) {
    // exchange lets only the first caller through. A second Yes from the other check returns at
    // once.
    if (installing.exchange(true)) return;
    const Launcher& l = launcher();
    const Texts& t = texts(l.spanish);
    post_state(State::busy(std::string(t.installing)));
    auto exe = platform::executable_path();
    if (!exe) return;
    // The program's folder is the executable's parent, or empty when it has none.
    const std::string program_dir(path::parent(*exe).value_or(""));
    auto done = update::install(info, program_dir, update::work_folder(l.data_dir));
    // On failure, the remembered-ROM screen comes back, the error is shown, and the flag is
    // cleared so a later Yes can try again.
    if (!done) {
        post_state(initial_state(l.data_dir));
        message_box(fmt::format("{} {}", t.update_failed, done.error()), t.update_caption, MB_ICONERROR);
        installing = false;
        return;
    }
    message_box(t.updated, t.update_caption, MB_ICONINFORMATION);
    (void)platform::start_process(*exe);
    EXIT_CODE.store(0);
    post(WM_APP_CLOSE);
}

}  // namespace

void update_dialog(const update::AppInfo& info, bool manual) {
    // Waits up to 40 × 50 ms = 2 s for the window, so the boxes have an owner. After that it goes
    // on without one.
    for (int i = 0; i < 40 && !window(); ++i) ::Sleep(50);
    const Launcher& l = launcher();
    const Texts& t = texts(l.spanish);
    // Errors and "up to date" are shown only for a manual check. An automatic check stays silent
    // unless there is a new version.
    const update::UpdateCheck outcome = update::check(l.data_dir, info, manual);
    using Kind = update::UpdateCheck::Kind;
    switch (outcome.kind) {
    case Kind::Nothing:
        if (manual) message_box(t.up_to_date, t.update_caption, MB_ICONINFORMATION);
        break;
    case Kind::Skipped: break;
    case Kind::Error:
        if (manual) message_box(t.check_failed, t.update_caption, MB_ICONERROR);
        break;
    case Kind::Available: {
        const int pressed = message_box(update::offer_text(t.update_offer, outcome.text, info.version),
                                        t.update_caption, MB_YESNOCANCEL | MB_ICONQUESTION);
        // Cancel records the offered version as skipped, Yes installs it, and No does nothing.
        if (pressed == IDCANCEL) update::skip_version(l.data_dir, outcome.text);
        if (pressed == IDYES) install_update(info);
        break;
    }
    }
}

void auto_update_thread(const update::AppInfo& info) { update_dialog(info, false); }

void manual_update_thread(const update::AppInfo& info) { update_dialog(info, true); }

// ---- jobs and the reporter ----

State game_failed_state(bool spanish, std::int32_t code) {
    const Texts& t = texts(spanish);
    // The detail gets the game's code, as in "The game ended with exit code 3."
    return State::failed(std::string(t.game_failed_title), fmt::format(fmt::runtime(t.game_failed_detail), code));
}

State failure_state(bool spanish, std::int32_t code, std::string detail) {
    const Texts& t = texts(spanish);
    // Codes 2, 3 and 4 get the titles of an unknown ROM, a missing compiler and a failed build.
    // Any other code gets the general title. The detail is what the caller gives.
    std::string_view title = code == 2 ? t.unknown_rom : code == 3 ? t.need_compiler : code == 4 ? t.build_failed
                                                                                                 : t.went_wrong;
    return State::failed(std::string(title), std::move(detail));
}

State outcome_state(bool spanish, std::int32_t code, bool started, const std::vector<std::string>& errors) {
    // After the start, a code of a failure kind with an error line is the
    // port's failure (the game could not be started); any other code is the
    // game's own, and an error line then says what its stop means.
    const bool port_failed = code >= 1 && code <= 4 && !errors.empty();
    // For example: started with code 4 and one error line is the port's failed build. Started with
    // code 4 and no error line is the game's own exit code. Not started always goes to
    // failure_state.
    if (!started || port_failed) return failure_state(spanish, code, joined(errors));
    State state = game_failed_state(spanish, code);
    if (!errors.empty()) state.detail += "\n\n" + joined(errors);
    return state;
}

bool ask(std::string_view question) {
    // A window is made first, showing an empty Busy state, when the run had none yet.
    ensure_window(State::busy(""));
    // Nobody could answer without a window.
    if (!window()) return false;
    Launcher& l = launcher();
    auto [sender, receiver] = OneShot<bool>::make();
    {
        std::lock_guard<std::mutex> held(l.answer_lock);
        l.answer = std::move(sender);  // a question still pending gets no
    }
    post_state(State::ask(std::string(question)));
    // Blocks the calling job thread until a button is pressed. When no answer arrives, it counts
    // as no.
    return receiver.receive().value_or(false);
}

void start_job(const std::string& rom) {
    // Busy is shown on the window thread before the job thread starts, so the buttons are gone
    // before a second click can land.
    apply_state(State::busy(std::string(texts(launcher().spanish).working)));
    start_or_stop([rom] { run_job(rom); }, "a job");
}

void run_job(const std::string& rom) {
    // The reporter lives on this job thread's stack for the whole run and is then read by end_job.
    LauncherReporter reporter;
    end_job(port::run(rom, launcher().data_dir, true, false, false, {}, {}, reporter), reporter);
}

void end_job(int code, const LauncherReporter& reporter) {
    EXIT_CODE.store(code);
    // Success closes the window, and the process then exits with 0.
    if (code == 0) {
        post(WM_APP_CLOSE);
        return;
    }
    State state = outcome_state(launcher().spanish, code, reporter.started(), reporter.errors());
    // A run that failed before any status line may have no window yet. The failed state is posted,
    // and the window shown again, because game_starting may have hidden it.
    ensure_window(state);
    post_state(std::move(state));
    post(WM_APP_SHOW);
}

void start_or_stop(std::function<void()> body, std::string_view what) {
    // The body runs on a detached thread. When the thread cannot be started, the process aborts.
    if (auto started = platform::start_detached(std::move(body)); !started)
        fatal(fmt::format("cannot start {}: {}", what, started.error().text()));
}

std::string busy_text(std::string_view line, bool spanish) {
    // Only the port's "Building ..." lines are replaced by one of the three build texts. Any other
    // line is shown as it is.
    if (!line.starts_with("Building ")) return std::string(line);
    const Texts& words = texts(spanish);
    if (line.find(" for the first time: ") != std::string_view::npos) return std::string(words.first_build);
    if (line.find(" again because the built game was damaged (") != std::string_view::npos)
        return std::string(words.build_repair);
    // Any "Building " line that matches neither the first-build phrase nor the damaged-build
    // phrase counts as a rebuild after a change.
    return std::string(words.build_again);
}

void LauncherReporter::status(std::string_view line) {
    // The first status line of a run makes the window with this text. The same state is then
    // posted, so a window that already existed shows it too.
    const std::string text = busy_text(line, launcher().spanish);
    ensure_window(State::busy(text));
    post_state(State::busy(text));
}

void LauncherReporter::error(std::string_view line) {
    // log_ is guarded by log_lock_, and errors() reads it under the same lock.
    std::lock_guard<std::mutex> held(log_lock_);
    log_.emplace_back(line);
}

bool LauncherReporter::confirm(std::string_view question) { return ask(question); }

// The launcher never offers a ROM choice from here: it always answers with none.
std::optional<std::string> LauncherReporter::choose_rom(std::string_view) { return std::nullopt; }

bool LauncherReporter::offer_download(const port::DownloadOffer& offer) {
    // The folder is shortened to at most 48 characters. The arguments fill download_question's
    // placeholders in order: name, size in KiB, URL, folder.
    const std::string folder = shorten(path::display(offer.dir));
    return ask(fmt::format(fmt::runtime(texts(launcher().spanish).download_question), offer.name, offer.size_kib,
                           offer.url, folder));
}

void LauncherReporter::game_starting() {
    // started_ is what outcome_state later receives through started(), and the window hides while
    // the game runs.
    started_ = true;
    post(WM_APP_HIDE);
}

// Returns a copy taken under the lock.
std::vector<std::string> LauncherReporter::errors() const {
    std::lock_guard<std::mutex> held(log_lock_);
    return log_;
}

}  // namespace ostrel::launcher_win

#endif
