/* The check of the C test programs: prints a failing comparison and counts
   it; the program ends with check_result(). */
#ifndef C_CHECK_H
#define C_CHECK_H

#include <stdio.h>
#include <string.h>

/* Static, so each program that includes this header keeps its own count, and check_result reads
   that count. */
static int failures;

/* Both sides are cast to unsigned long and evaluated once. Values of different types are compared
   by their converted bits and printed in hex, next to the text of the `got` expression. */
#define CHECK(what, got, want)                                                        \
    do {                                                                              \
        unsigned long g_ = (unsigned long)(got), w_ = (unsigned long)(want);          \
        if (g_ != w_) {                                                               \
            printf("%s:%d: %s: %s is %lX, expected %lX\n", __FILE__, __LINE__, what,   \
                   #got, g_, w_);                                                     \
            failures++;                                                               \
        }                                                                             \
    } while (0)

/* The same for texts. */
#define CHECK_TEXT(what, got, want)                                                  \
    do {                                                                             \
        if (strcmp((got), (want)) != 0) {                                            \
            printf("%s:%d: %s: '%s', expected '%s'\n", __FILE__, __LINE__, what,     \
                   (got), (want));                                                   \
            failures++;                                                              \
        }                                                                            \
    } while (0)

/* The exit code: 0 when every check passed. */
static int check_result(void) {
    /* Any failure makes the program exit with 1, after the count is printed. */
    if (failures) {
        printf("%d failures\n", failures);
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}

#endif
