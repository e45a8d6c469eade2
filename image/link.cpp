/*
 * Writes the payload into a fresh temporary directory, has objcopy wrap it in an object, has ld
 * link that object with the loader archive under the given script, and returns the bytes of the
 * ELF file. Each step reads what the one before it left in the directory, so their order is fixed.
 * Any failing step throws, and the directory is removed on that path too.
 */
#include "image/link.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/error.h"
#include "image/files.h"

extern char** environ;

namespace {

class temporary_directory {
public:
    temporary_directory() {
        std::string name = (std::filesystem::temp_directory_path() / "mkimage.XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so it needs the string's own writable buffer,
        // and `name` holds the real path afterwards.
        if (!::mkdtemp(name.data()))
            throw image_error(name + ": cannot create a temporary directory: " + std::strerror(errno));
        path_ = name;
    }
    ~temporary_directory() {
        // The error_code form does not throw on a file-system error; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temporary_directory(const temporary_directory&) = delete;
    temporary_directory& operator=(const temporary_directory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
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

void run(const std::vector<std::string>& arguments, const std::filesystem::path& directory) {
    std::vector<char*> argv;
    // The pointers borrow from `arguments`, which outlives the spawn; the null pointer added below
    // ends the list.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child changes directory; the caller's working directory stays as it is.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child;
    // posix_spawnp returns the error number itself, so the message uses `spawned`, not errno.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw image_error(arguments[0] + ": cannot run: " + std::strerror(spawned));

    int status;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) throw image_error(arguments[0] + ": cannot wait for it: " + std::strerror(errno));
    // An exit status exists only after a normal exit, so death by a signal is tested first.
    if (WIFSIGNALED(status))
        throw image_error(arguments[0] + ": killed by signal " + std::to_string(WTERMSIG(status)));
    if (WEXITSTATUS(status) != 0)
        throw image_error(arguments[0] + ": failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
}

}  // namespace

byte_buffer link_loader(byte_view payload, const link_inputs& inputs) {
    for (const std::filesystem::path& input : {inputs.script, inputs.archive})
        if (!std::filesystem::is_regular_file(input))
            throw image_error(input.string() + ": no such file (is the loader's target build done?)");
    // ld runs inside the temporary directory, where a relative path from the caller would no
    // longer resolve.
    const std::string script = std::filesystem::absolute(inputs.script).string();
    const std::string archive = std::filesystem::absolute(inputs.archive).string();

    temporary_directory work;
    write_files({{work.path() / "payload.lzma", payload}});
    // Relative names: objcopy derives the payload object's symbols from them.
    run({tool_path(inputs.tool_prefix, "objcopy"), "-I", "binary", "-O", "elf32-tradbigmips", "-B", "mips",
         "--rename-section", ".data=.payload,alloc,load,readonly,data,contents", "payload.lzma", "payload.o"},
        work.path());
    run({tool_path(inputs.tool_prefix, "ld"), "-EB", "--fatal-warnings", "--gc-sections", "-T", script, "-o",
         "linked.elf", "payload.o", archive},
        work.path());
    // The bytes are in memory before `work` is destroyed and takes linked.elf with it.
    return read_file(work.path() / "linked.elf", UINT32_MAX, "linked loader");
}
