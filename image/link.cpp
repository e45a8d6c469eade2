#include "image/link.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/error.h"
#include "image/files.h"
#include "image/interrupts.h"

extern char** environ;

namespace {

// The files that the link makes in its directory, known beforehand so that
// an interrupt can remove them.
const char payload_name[] = "payload.lzma";
const char object_name[] = "payload.o";
const char linked_name[] = "linked.elf";

class temporary_directory {
public:
    temporary_directory() {
        std::string name = (std::filesystem::temp_directory_path() / "mkimage.XXXXXX").string();
        interrupts_blocked blocked;
        if (!::mkdtemp(name.data()))
            throw image_error(name + ": cannot create a temporary directory: " + std::strerror(errno));
        path_ = name;
        try {
            notes_.emplace_back(name, interrupt_note::directory);
            for (const char* file : {payload_name, object_name, linked_name})
                notes_.emplace_back((path_ / file).string(), interrupt_note::file);
        } catch (...) {
            ::rmdir(name.c_str());
            throw;
        }
    }
    ~temporary_directory() {
        interrupts_blocked blocked;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        notes_.clear();
    }
    temporary_directory(const temporary_directory&) = delete;
    temporary_directory& operator=(const temporary_directory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::vector<interrupt_note> notes_;
};

// A tool name with a directory part is taken relative to the caller's working
// directory, so it keeps working when the tool runs in another.
std::string tool_path(const std::string& prefix, const char* tool) {
    // "mips-linux-gnu-" gives a bare name, left for the PATH search; "tools/mips-" contains a
    // slash and becomes absolute.
    std::string path = prefix + tool;
    if (path.find('/') != std::string::npos) path = std::filesystem::absolute(path).string();
    return path;
}

// Starts the tool with the signal mask from before the interrupts were
// blocked, and notes it in the same step for the interrupt handler to kill.
pid_t spawn(std::vector<char*>& argv, const std::filesystem::path& directory) {
    interrupts_blocked blocked;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &blocked.previous_mask());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child;
    const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw image_error(std::string(argv[0]) + ": cannot run: " + std::strerror(spawned));
    note_running_child(child);
    return child;
}

void run(const std::vector<std::string>& arguments, const std::filesystem::path& directory) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = spawn(argv, directory);

    // Waits without reaping, then reaps and forgets the child in one step:
    // the handler must never kill a process ID that is free again.
    siginfo_t info;
    int wait_error = 0;
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0)
        if (errno != EINTR) {
            wait_error = errno;
            break;
        }
    int status = 0;
    {
        interrupts_blocked blocked;
        if (wait_error == 0) ::waitpid(child, &status, 0);
        note_running_child(0);
    }
    if (wait_error != 0)
        throw image_error(arguments[0] + ": cannot wait for it: " + std::strerror(wait_error));
    if (WIFSIGNALED(status))
        throw image_error(arguments[0] + ": killed by signal " + std::to_string(WTERMSIG(status)));
    if (WEXITSTATUS(status) != 0)
        throw image_error(arguments[0] + ": failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
}

}  // namespace

void check_link_inputs(const link_inputs& inputs) {
    const std::string hint = "is the loader's target build done?";
    check_input_file(inputs.script, "linker script", hint);
    check_input_file(inputs.archive, "loader archive", hint);
}

byte_buffer link_loader(byte_view payload, const link_inputs& inputs) {
    check_link_inputs(inputs);
    const std::string script = std::filesystem::absolute(inputs.script).string();
    const std::string archive = std::filesystem::absolute(inputs.archive).string();

    temporary_directory work;
    write_scratch_file(work.path() / payload_name, payload);
    // Relative names: objcopy derives the payload object's symbols from them.
    run({tool_path(inputs.tool_prefix, "objcopy"), "-I", "binary", "-O", "elf32-tradbigmips", "-B", "mips",
         "--rename-section", ".data=.payload,alloc,load,readonly,data,contents", payload_name, object_name},
        work.path());
    run({tool_path(inputs.tool_prefix, "ld"), "-EB", "--fatal-warnings", "--gc-sections", "-T", script, "-o",
         linked_name, object_name, archive},
        work.path());
    return read_file(work.path() / linked_name, UINT32_MAX, "linked loader");
}
