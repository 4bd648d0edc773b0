/* Preloaded into a headless runner by robustness.sh: tells a native stack
 * overflow (the one crash that random code may cause, since every JSR is a
 * C call) from any other crash. A fault at an address near the stack
 * pointer is an overflow into the guard page of the stack, the main one or
 * a context's; it ends the process with STACK_OVERFLOW_EXIT. Any other fault
 * is left to the default action, so the process dies by its signal. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

#define STACK_OVERFLOW_EXIT 99
#define NEAR (64 * 1024)

static char alt_stack[64 * 1024];

static void on_fault(int sig, siginfo_t *info, void *uc_void) {
    ucontext_t *uc = (ucontext_t *)uc_void;
    uintptr_t sp = (uintptr_t)uc->uc_mcontext.gregs[REG_RSP];
    uintptr_t at = (uintptr_t)info->si_addr;
    if (at + NEAR >= sp && at <= sp + NEAR) {
        static const char msg[] = "native stack overflow\n";
        write(2, msg, sizeof msg - 1);
        _exit(STACK_OVERFLOW_EXIT);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

__attribute__((constructor)) static void install(void) {
    stack_t ss;
    struct sigaction sa;
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    ss.ss_flags = 0;
    sigaltstack(&ss, NULL);
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, NULL);
    sigaction(SIGBUS, &sa, NULL);
}
