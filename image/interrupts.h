// An interrupted run leaves nothing behind. On SIGINT, SIGTERM or SIGHUP the
// handler kills the cross tool that is running and waits for it, removes
// every temporary file and directory noted here, and ends the process by the
// same signal, so that its parent sees that signal. It calls only kill,
// waitpid, unlink, rmdir, signal and raise, on paths copied beforehand into
// fixed storage; the notes change only while those signals are blocked.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

// Installs the handler for each of the three signals that the process does
// not ignore (under nohup, SIGHUP stays ignored).
void handle_interrupts();

// Holds the three signals back for its lifetime: one that arrives meanwhile
// is handled when the object goes, so what it covers happens as one step.
class interrupts_blocked {
public:
    interrupts_blocked();
    ~interrupts_blocked();
    interrupts_blocked(const interrupts_blocked&) = delete;
    interrupts_blocked& operator=(const interrupts_blocked&) = delete;
    // The mask from before, for a child process to start with.
    const sigset_t& previous_mask() const { return previous_; }

private:
    sigset_t previous_;
};

// A path that the handler removes: a file, or a directory once the files
// noted in it are gone. Create the path and the note under one
// interrupts_blocked, and remove the path before the note goes.
class interrupt_note {
public:
    enum kind { file, directory };
    // Throws image_error when no slot is free or the path does not fit one.
    interrupt_note(const std::string& path, kind what);
    ~interrupt_note();
    interrupt_note(interrupt_note&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    interrupt_note& operator=(interrupt_note&&) = delete;
    interrupt_note(const interrupt_note&) = delete;

private:
    int slot_;
};

// The cross tool that the handler kills; 0 for none. Set with interrupts
// blocked, and clear it in the same step that reaps the child.
void note_running_child(pid_t child);
