/* The programs that build_play.bat runs, faked for its test under wine, one
   source for all: the program's own file name says which it is.

   where.exe NAME    prints the first NAME, NAME.exe, NAME.bat or NAME.cmd in
                     the working folder or on PATH; exit code 1 when none
                     (wine's own where finds everything)
   vswhere.exe ...   prints FAKE_VS_DIR, the installation folder
   cl.exe ...        exits with FAKE_CL_EXIT (0 when unset)
   Each appends its command line as given (no wildcard expanded) to the file
   FAKE_LOG. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void log_command_line(void) {
    const char *log = getenv("FAKE_LOG");
    FILE *f = log ? fopen(log, "ab") : NULL;
    if (!f) return;
    fprintf(f, "%s\n", GetCommandLineA());
    fclose(f);
}

static int is_file(const char *path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

static int found_in(const char *dir, size_t n, const char *name) {
    static const char *const ext[] = {"", ".exe", ".bat", ".cmd"};
    char path[MAX_PATH];
    size_t i;
    for (i = 0; i < sizeof ext / sizeof ext[0]; i++) {
        if ((size_t)snprintf(path, sizeof path, "%.*s\\%s%s", (int)n, dir, name, ext[i]) >= sizeof path) continue;
        if (is_file(path)) {
            printf("%s\n", path);
            return 1;
        }
    }
    return 0;
}

static int where(const char *name) {
    const char *p = getenv("PATH");
    if (found_in(".", 1, name)) return 0;
    while (p && *p) {
        const char *end = strchr(p, ';');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n && found_in(p, n, name)) return 0;
        p += n + (end != NULL);
    }
    return 1;
}

int main(int argc, char **argv) {
    char self[MAX_PATH];
    const char *base;
    DWORD n = GetModuleFileNameA(NULL, self, sizeof self);
    if (n == 0 || n >= sizeof self) return 99;
    base = strrchr(self, '\\');
    base = base ? base + 1 : self;
    log_command_line();
    if (!_stricmp(base, "where.exe")) return argc == 2 ? where(argv[1]) : 2;
    if (!_stricmp(base, "vswhere.exe")) {
        const char *dir = getenv("FAKE_VS_DIR");
        if (dir) printf("%s\n", dir);
        return 0;
    }
    if (!_stricmp(base, "cl.exe")) {
        const char *code = getenv("FAKE_CL_EXIT");
        printf("cl: compiling\n");
        return code ? atoi(code) : 0;
    }
    return 99;
}
