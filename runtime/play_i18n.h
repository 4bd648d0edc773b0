/* play_i18n.h: the Spanish wording of the player's menu texts, the
   readable names of keys and controller buttons, and tr, included by
   snes_play.c after play_ui.h. Spanish is spoken while the game's own
   option "language" is "es" (ui_es, set by the player). The texts are
   UTF-8 with every byte outside ASCII written as an escape, the literal
   split after it, so that every compiler reads the same bytes. */
#ifndef PLAY_I18N_H
#define PLAY_I18N_H

/* The player uses most of these; a test of the header alone, some. */
#ifndef PLAY_UNUSED
#if defined(__GNUC__) || defined(__clang__)
#define PLAY_UNUSED __attribute__((unused))
#else
#define PLAY_UNUSED
#endif
#endif

#include <stdio.h>
#include <string.h>

typedef struct I18n {
    const char *en, *es;
} I18n;

/* 1 while the menu speaks Spanish. */
static int ui_es;

static const I18n i18n_table[] = {
    /* Tabs and title */
    {"OPTIONS", "OPCIONES"},
    {"Image", "V\xc3\xad" "deo"},
    {"Audio", "Audio"},
    {"Controls", "Mandos"},
    {"Game", "Juego"},
    /* Image rows */
    {"Fullscreen", "Pant. completa"},
    {"VSync", "VSync"},
    {"Aspect", "Aspecto"},
    {"Scaling", "Escalado"},
    {"Filter", "Filtro"},
    {"Overscan", "Overscan"},
    {"Wide", "Ancho"},
    {"Scanlines", "L\xc3\xad" "neas CRT"},
    {"Grid", "Rejilla"},
    {"FPS counter", "Mostrar FPS"},
    {"Shader", "Shader"},
    {"Mask", "M\xc3\xa1" "scara"},
    {"Curve", "Curvatura"},
    {"Bloom", "Resplandor"},
    {"Restore defaults", "Restaurar valores"},
    /* Values */
    {"On", "S\xc3\xad"},
    {"Off", "No"},
    {"integer", "entero"},
    {"fit", "ajustado"},
    {"free", "libre"},
    {"nearest", "cercano"},
    {"bilinear", "bilineal"},
    {"sharp", "n\xc3\xad" "tido"},
    {"Default", "Por defecto"},
    {"off", "no"},
    {"crt", "CRT"},
    {"max", "m\xc3\xa1" "x."},
    /* Audio and Controls */
    {"Volume", "Volumen"},
    {"Music volume", "M\xc3\xba" "sica"},
    {"Effects volume", "Efectos"},
    {"Output device", "Salida"},
    {"Player %d", "Jugador %d"},
    {"Keyboard", "Teclado"},
    {"Controller", "Mando"},
    {"Up", "Arriba"},
    {"Down", "Abajo"},
    {"Left", "Izquierda"},
    {"Right", "Derecha"},
    /* Game */
    {"Fast forward", "Avance r\xc3\xa1" "pido"},
    {"Language", "Idioma"},
    {"Resume", "Continuar"},
    {"Save game now", "Guardar partida ahora"},
    {"Restore all defaults", "Restaurar todo"},
    {"Quit", "Salir"},
    /* Phone menu */
    {"Session", "Partida"},
    {"Screen", "Pantalla"},
    {"Sound", "Sonido"},
    {"Touch controls", "Controles t\xc3\xa1" "ctiles"},
    {"Game options", "Opciones del juego"},
    {"States", "Estados"},
    {"Player", "Jugador"},
    {"App settings", "Ajustes de la app"},
    {"Cancel", "Cancelar"},
    {"Press a button of the controller", "Pulsa un bot\xc3\xb3" "n del mando"},
    {"Used by P%d %s. Replace?", "J%d usa %s. \xc2\xbf" "Cambiar?"},
    {"Yes", "S\xc3\xad"},
    {"No", "No"},
    {"Quit the game?", "\xc2\xbf" "Salir del juego?"},
    {"Restore everything to the defaults?", "\xc2\xbf" "Restaurar todo?"},
    /* Touch */
    {"Touch", "Tacto"},
    {"Size", "Tama\xc3\xb1" "o"},
    {"Opacity", "Opacidad"},
    {"Vibration", "Vibraci\xc3\xb3" "n"},
    {"Edit layout", "Editar disposici\xc3\xb3" "n"},
    {"Reset layout", "Restaurar disposici\xc3\xb3" "n"},
    /* Notices */
    {"Image options restored", "V\xc3\xad" "deo restaurado"},
    {"Audio options restored", "Audio restaurado"},
    {"Everything restored to the defaults", "Todo restaurado"},
    {"Press a key or a controller button", "Pulsa una tecla o un bot\xc3\xb3" "n"},
    {"Saved game written", "Partida guardada"},
    {"Settings not saved", "Ajustes no guardados"},
    {"config.ini cannot be written", "no se puede escribir config.ini"},
    {"Cannot write the saved game", "No se puede escribir la partida"},
    {"This game has no battery save", "Este juego no guarda partidas"},
    {"Used by P%d %s: Enter replaces, Esc cancels", "J%d usa %s: Intro cambia"},
    {"Enter restores everything, Esc cancels", "Intro restaura todo, Esc cancela"},
    {"Enter quits the game, Esc cancels", "Intro cierra el juego, Esc cancela"},
    /* Save states */
    {"State saved (slot %d)", "Estado guardado (ranura %d)"},
    {"State loaded (slot %d)", "Estado cargado (ranura %d)"},
    {"Not saved (slot %d)", "No guardado (ranura %d)"},
    {"the slot holds another game's state", "la ranura tiene un estado de otro juego"},
    {"OTHER GAME", "OTRO JUEGO"},
    {"SAVE STATES", "ESTADOS"},
    {"EMPTY", "VAC\xc3\x8d" "A"},
    {"Slot %d", "Ranura %d"},
    {"Slot %d is empty", "La ranura %d est\xc3\xa1" " vac\xc3\xad" "a"},
    {"Cannot save", "No se puede guardar"},
    {"Cannot load", "No se puede cargar"},
    {"Cannot read the state", "No se puede leer el estado"},
    {"Cannot write the state", "No se puede escribir el estado"},
    {"Save states are not available in this game", "Este juego no admite estados"},
    {"wait a moment and try again", "espera un momento y reint\xc3\xa9" "ntalo"},
    {"not possible during the intro or title screen", "no se puede en la intro ni en el t\xc3\xad" "tulo"},
    {"not a state of this version", "estado de otra versi\xc3\xb3" "n"},
    {"state of another game", "estado de otro juego"},
    {"state taken at another stack depth", "estado tomado en otro punto"},
    {"out of memory", "sin memoria"},
    /* Help lines */
    {"L/R: tabs   A: select   B: close", "L/R: pesta\xc3\xb1" "as  A: ok  B: salir"},
    {"Press the key or button   Esc: cancel", "Pulsa tecla o bot\xc3\xb3" "n   Esc: cancelar"},
    {"Q/W: tabs   Enter: select   Esc: close", "Q/W: pesta\xc3\xb1" "as  Intro: ok  Esc: salir"},
};

/* The Spanish of an English text while ui_es is set; otherwise, or for a
   text without a row, the text itself. */
PLAY_UNUSED static const char *tr(const char *en) {
    size_t i;
    if (!ui_es) return en;
    for (i = 0; i < sizeof i18n_table / sizeof *i18n_table; i++)
        if (!strcmp(i18n_table[i].en, en)) return i18n_table[i].es;
    return en;
}

/* Readable names of keys and controller buttons, by the name SDL gives
   (the name config.ini keeps). */
typedef struct BindName {
    const char *sdl, *en, *es;
} BindName;

static const BindName bind_names[] = {
    {"Up", "Up Arrow", "Flecha \xe2\x86\x91"},
    {"Down", "Down Arrow", "Flecha \xe2\x86\x93"},
    {"Left", "Left Arrow", "Flecha \xe2\x86\x90"},
    {"Right", "Right Arrow", "Flecha \xe2\x86\x92"},
    {"Return", "Enter", "Intro"},
    {"Escape", "Esc", "Esc"},
    {"Space", "Space", "Espacio"},
    {"Tab", "Tab", "Tab"},
    {"Backspace", "Backspace", "Retroceso"},
    {"Delete", "Delete", "Supr"},
    {"Insert", "Insert", "Insert"},
    {"Home", "Home", "Inicio"},
    {"End", "End", "Fin"},
    {"PageUp", "Page Up", "Re P\xc3\xa1" "g"},
    {"PageDown", "Page Down", "Av P\xc3\xa1" "g"},
    {"CapsLock", "Caps Lock", "Bloq May."},
    {"Left Shift", "L Shift", "May\xc3\xba" "s izq."},
    {"Right Shift", "R Shift", "May\xc3\xba" "s der."},
    {"Left Ctrl", "L Ctrl", "Ctrl izq."},
    {"Right Ctrl", "R Ctrl", "Ctrl der."},
    {"Left Alt", "L Alt", "Alt izq."},
    {"Right Alt", "R Alt", "Alt der."},
    {"a", "A", "A"},
    {"b", "B", "B"},
    {"x", "X", "X"},
    {"y", "Y", "Y"},
    {"back", "Back", "Atr\xc3\xa1" "s"},
    {"guide", "Guide", "Gu\xc3\xad" "a"},
    {"start", "Start", "Start"},
    {"leftstick", "L3", "L3"},
    {"rightstick", "R3", "R3"},
    {"leftshoulder", "LB", "LB"},
    {"rightshoulder", "RB", "RB"},
    {"dpup", "D-pad \xe2\x86\x91", "Cruceta \xe2\x86\x91"},
    {"dpdown", "D-pad \xe2\x86\x93", "Cruceta \xe2\x86\x93"},
    {"dpleft", "D-pad \xe2\x86\x90", "Cruceta \xe2\x86\x90"},
    {"dpright", "D-pad \xe2\x86\x92", "Cruceta \xe2\x86\x92"},
    {"touchpad", "Touchpad", "T\xc3\xa1" "ctil"},
    {"misc1", "Misc", "Extra"},
};

/* The name of a key or controller button as the menu shows it: the row of
   bind_names in the menu's language, "Num " for a name beginning "Keypad ",
   else the name as SDL spells it. */
PLAY_UNUSED static const char *bind_label(const char *sdl, char *buf, size_t n) {
    size_t i;
    for (i = 0; i < sizeof bind_names / sizeof *bind_names; i++)
        if (!strcmp(bind_names[i].sdl, sdl)) return ui_es ? bind_names[i].es : bind_names[i].en;
    if (!strncmp(sdl, "Keypad ", 7)) {
        snprintf(buf, n, "Num %s", sdl + 7);
        return buf;
    }
    return sdl;
}

#endif
