// mkimage interrupted by SIGINT, SIGTERM or SIGHUP at known points: while the
// cross linker runs (a stand-in ld signals mkimage, then waits to be killed),
// while the outputs are written, and between their renames (strace injects
// the signal at the second fsync or rename). Every run leaves no temporary
// file or directory, no running tool, and dies by the signal; the outputs are
// all as they were, or all new once the renames have begun.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <tuple>

#include "mkimage_support.h"
#include "test_support.h"

namespace {

const std::string strace = "/usr/bin/strace";

bool strace_works() {
    if (!std::filesystem::exists(strace)) return false;
    scratch_directory dir;
    return run_program(strace, {"-o", "/dev/null", "/bin/true"}, dir.path()).exit_status == 0;
}

enum class phase { cross_tools, writes, renames };

struct phase_case {
    const char* name;
    phase when;
};

struct signal_case {
    const char* name;
    int number;
};

void PrintTo(const phase_case& c, std::ostream* out) { *out << c.name; }
void PrintTo(const signal_case& c, std::ostream* out) { *out << c.name; }

const phase_case phases[] = {
    {"cross_tools", phase::cross_tools},
    {"writes", phase::writes},
    {"renames", phase::renames},
};

const signal_case signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

void write_tool(const std::filesystem::path& path, const std::string& script) {
    std::ofstream(path) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Cross tools whose ld leaves a partial output in mkimage's private
// directory, notes its process ID in `pid_file`, sends `signal` to mkimage
// and then waits.
void stand_in_tools(const std::filesystem::path& dir, const signal_case& signal,
                    const std::filesystem::path& pid_file) {
    write_tool(dir / "objcopy", "exec mips-linux-gnu-objcopy \"$@\"\n");
    write_tool(dir / "ld", "echo $$ > " + pid_file.string() + "\necho partial > linked.elf\nkill -" +
                               std::to_string(signal.number) + " $PPID\nexec sleep 120\n");
}

const std::vector<std::string> output_names = {"l.bin", "l.elf", "p.lzma"};

class mkimage_interrupt : public testing::TestWithParam<std::tuple<phase_case, signal_case>> {};

TEST_P(mkimage_interrupt, leaves_no_temporary_and_dies_by_the_signal) {
    REQUIRE_LOADER();
    const auto& [when, signal] = GetParam();
    if (when.when != phase::cross_tools && !strace_works()) GTEST_SKIP() << "strace cannot trace here";
    scratch_directory work, tmp, tools;
    const byte_buffer kernel = sample_kernel(5000, sample_kind::code_like);
    put_file(work / "k", kernel);
    const byte_buffer old_bytes = {'o', 'l', 'd'};
    for (const std::string& name : output_names) put_file(work / name, old_bytes);

    std::string program = mkimage;
    std::vector<std::string> arguments = {"--kernel", "k",     "--payload-out", "p.lzma",
                                          "--bin",    "l.bin", "--elf",         "l.elf"};
    const std::filesystem::path pid_file = tools / "ld.pid";
    if (when.when == phase::cross_tools) {
        stand_in_tools(tools.path(), signal, pid_file);
        arguments.insert(arguments.end(), {"--cross-prefix", tools.path().string() + "/"});
    } else {
        // The second fsync is that of the second output's temporary; the
        // second rename puts the second output in place.
        const std::string call = when.when == phase::writes ? "fsync" : "rename,renameat2";
        arguments.insert(arguments.begin(), {"-o", "/dev/null", "-e",
                                             "inject=" + call + ":signal=" + signal.name + ":when=2", mkimage});
        program = strace;
    }
    const run_result result = run_program(program, arguments, work.path(), {{"TMPDIR=" + tmp.path().string()}, {}});

    EXPECT_EQ(result.signal, signal.number) << "exit status " << result.exit_status << ": " << result.err;
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "the private directory was left";
    EXPECT_EQ(work.entries(), (std::vector<std::string>{"k", "l.bin", "l.elf", "p.lzma"}))
        << "a temporary was left beside the outputs";
    if (when.when == phase::renames) {
        const byte_buffer payload = file_bytes(work / "p.lzma");
        const byte_buffer image = file_bytes(work / "l.bin");
        const byte_buffer elf_file = file_bytes(work / "l.elf");
        EXPECT_TRUE(lzma_alone_decode(payload) == kernel);
        ASSERT_GT(image.size(), payload.size());
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), image.end() - static_cast<ptrdiff_t>(payload.size())));
        ASSERT_GE(elf_file.size(), 0x1000 + image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), elf_file.begin() + 0x1000)) << "a mixed set of outputs";
    } else {
        for (const std::string& name : output_names) EXPECT_TRUE(file_bytes(work / name) == old_bytes) << name;
    }
    if (when.when == phase::cross_tools) {
        std::ifstream pid_text(pid_file);
        pid_t ld = 0;
        ASSERT_TRUE(pid_text >> ld) << "the stand-in ld did not run";
        const bool running = ::kill(ld, 0) == 0;
        EXPECT_FALSE(running) << "the cross tool outlived mkimage";
        if (running) ::kill(ld, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(points, mkimage_interrupt,
                         testing::Combine(testing::ValuesIn(phases), testing::ValuesIn(signals)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
