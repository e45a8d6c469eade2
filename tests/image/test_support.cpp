/*
 * Makes the inputs of the image tests and runs programs on them. Kernels come from a seeded
 * generator, so a failure can be repeated from its length and kind alone. Files are read and
 * written whole, and trouble with them is thrown as std::runtime_error, which ends the test that
 * caused it. run_program builds on the other helpers: it sends the child's output to files in a
 * scratch directory, waits for the child, and reads them back before the directory goes.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

byte_buffer sample_kernel(size_t size, sample_kind kind) {
    byte_buffer bytes(size, 0);
    // Mixing in the size gives kernels of different lengths different contents, so a short one is
    // not simply the start of a longer one.
    uint32_t state = 0x2545F491u ^ static_cast<uint32_t>(size);
    const auto next = [&state] {
        // Wraps modulo 2^32 by design. The low bits of such a generator repeat after very few
        // steps, so the lowest eight are dropped.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (size_t i = 0; i < size; ++i) {
        switch (kind) {
        case sample_kind::zeros: break;
        case sample_kind::random: bytes[i] = static_cast<uint8_t>(next()); break;
        case sample_kind::code_like:
            // Big-endian words from a small instruction-like alphabet with
            // varying immediates, as compiled code looks to the compressor.
            if (i % 4 == 0) {
                static const uint8_t opcodes[] = {0x27, 0x8F, 0xAF, 0x3C, 0x24, 0x10, 0x0C, 0x00};
                bytes[i] = opcodes[next() % 8];
            } else {
                // The second byte of each word is fixed. The last two are random about one time in
                // four and otherwise follow the position: byte 70 is then 70 % 64 = 6. This mixes
                // repeats with noise.
                bytes[i] = static_cast<uint8_t>(i % 4 == 1 ? 0xBD : next() % 4 == 0 ? next() : i % 64);
            }
            break;
        }
    }
    return bytes;
}

scratch_directory::scratch_directory() {
    std::string name = (std::filesystem::temp_directory_path() / "image-test.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, and the name is
    // stored only afterwards.
    if (!::mkdtemp(name.data())) throw std::runtime_error("cannot create a scratch directory");
    path_ = name;
}

scratch_directory::~scratch_directory() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor,
    // which would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> scratch_directory::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    // Directory iteration has no defined order, so without sorting a comparison with an expected
    // list could fail at random.
    std::sort(names.begin(), names.end());
    return names;
}

byte_buffer file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return byte_buffer(std::istreambuf_iterator<char>(in), {});
}

void put_file(const std::filesystem::path& path, byte_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

byte_buffer lzma_alone_stream(uint8_t properties, uint32_t dictionary_size, uint64_t uncompressed_size,
                              byte_view data) {
    // Braces make a buffer holding this one byte; parentheses would take the value as a length.
    byte_buffer stream{properties};
    append_le32(stream, dictionary_size);
    append_le64(stream, uncompressed_size);
    stream.insert(stream.end(), data.begin(), data.end());
    return stream;
}

run_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory, const run_setting& setting) {
    scratch_directory capture;
    const std::string out_path = setting.stdout_path.empty() ? capture / "stdout" : setting.stdout_path;
    const std::string err_path = capture / "stderr";
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so that vector must be complete first: growing
    // it later could move them.
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = setting.environment;
    std::vector<char*> envp;
    // The setting's variables come before the inherited ones, so a lookup that stops at the first
    // match, as glibc's getenv does, finds them in place of the test's own values.
    for (std::string& variable : variables) envp.push_back(variable.data());
    for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so a relative stdout_path is resolved in
    // `directory`.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot run " + program);
    int status;
    // A signal delivered to the test can interrupt the wait, which is then simply repeated.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("cannot wait for " + program);
    const auto text = [](const std::string& path) {
        const byte_buffer bytes = file_bytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    // A child killed by signal 11 gives exit_status -1 and signal 11; one that exits with 2 gives
    // 2 and 0.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, setting.stdout_path.empty() ? text(out_path) : "",
            text(err_path), WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}
