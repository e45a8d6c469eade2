/*
 * Keeps a fixed table of paths and one child process ID, which a signal handler uses to clean up
 * before the process dies. Normal code changes both only under interrupts_blocked, so the handler
 * never meets a half-written entry. Until handle_interrupts has run, the notes are mere records
 * and the signals keep their earlier action.
 */
#include "image/interrupts.h"

#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image/error.h"

namespace {

// This one list feeds both the blocking mask and the installation, so every signal handled is also
// one that can be held back.
const int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

// mkimage notes at most one temporary beside each of its three outputs and
// its private directory with the three files the link makes in it.
constexpr int slot_count = 16;

struct noted_path {
    bool used;
    bool directory;
    char path[PATH_MAX];
};

noted_path noted[slot_count];
volatile sig_atomic_t running_child = 0;

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : interrupt_signals) sigaddset(&set, signal);
    return set;
}

extern "C" void remove_temporaries_and_die(int number) {
    // The child is killed and reaped before the unlinking, so that it cannot create a file again
    // afterwards.
    if (const pid_t child = running_child; child > 0) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // Files go first, since rmdir removes only an empty directory.
    for (const noted_path& entry : noted)
        if (entry.used && !entry.directory) ::unlink(entry.path);
    for (const noted_path& entry : noted)
        if (entry.used && entry.directory) ::rmdir(entry.path);
    // Blocked while the handler runs, the signal ends the process on return.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

}  // namespace

void handle_interrupts() {
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_die;
    // Blocks all three signals during the handler, so a second one cannot start the cleanup again
    // midway.
    action.sa_mask = interrupt_set();
    for (const int signal : interrupt_signals) {
        struct sigaction previous;
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

interrupts_blocked::interrupts_blocked() {
    const sigset_t set = interrupt_set();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

// Restores the saved mask instead of unblocking, so these objects nest: an inner one leaves the
// signals blocked for the outer one.
interrupts_blocked::~interrupts_blocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

interrupt_note::interrupt_note(const std::string& path, kind what) : slot_(-1) {
    // The slot also needs room for the terminating zero, so a path of exactly PATH_MAX characters
    // is refused.
    if (path.size() >= PATH_MAX) throw image_error(path + ": " + std::strerror(ENAMETOOLONG));
    interrupts_blocked blocked;
    for (int slot = 0; slot < slot_count; ++slot) {
        if (noted[slot].used) continue;
        std::memcpy(noted[slot].path, path.c_str(), path.size() + 1);
        noted[slot].directory = what == directory;
        noted[slot].used = true;
        slot_ = slot;
        return;
    }
    throw image_error(path + ": too many temporary files at once");
}

interrupt_note::~interrupt_note() {
    // A moved-from note holds -1; its slot now belongs to the note that took it over.
    if (slot_ < 0) return;
    interrupts_blocked blocked;
    noted[slot_].used = false;
}

void note_running_child(pid_t child) {
    interrupts_blocked blocked;
    running_child = child;
}
