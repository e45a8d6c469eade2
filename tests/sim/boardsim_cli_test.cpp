// The boardsim program: exit status by outcome, --json, numbers, usage and
// input errors, and a standard output that cannot take the report.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "elf_fixture.h"
#include "program_files.h"

namespace {

// What one run of the program left behind. A status of -1 means that the shell did not exit
// normally.
struct run_output {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs boardsim through the shell after `before` (a ulimit, say), with
// standard output to `out_path` if given (then run_output::out is empty).
run_output boardsim(const std::string& arguments, const std::string& before = "", const std::string& out_path = "")
{
    // ctest runs the tests of this file in parallel processes.
    static int calls = 0;
    // The process id keeps parallel processes apart and the counter keeps the calls within one
    // process apart, so no run reads another's output.
    const std::string stem = ::testing::TempDir() + "boardsim." + std::to_string(getpid()) + "." + std::to_string(++calls);
    const std::string out = out_path.empty() ? stem + ".out" : out_path;
    const std::string err = stem + ".err";
    // `before` has to bring its own separator, as in "ulimit -v 1048576; ". The arguments are not
    // quoted, so the shell splits them at spaces and strips quotes; that is how a test passes an
    // empty value as ''.
    const std::string command = before + std::string(BOARDSIM_PATH) + " " + arguments + " >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    // The exit code is valid only after a normal exit. Otherwise -1 is returned, which no test
    // expects. A caller's own `out_path` is not read back, as it may be a device.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out_path.empty() ? slurp(out) : "", slurp(err)};
}

}  // namespace

TEST(BoardsimCli, ExitStatusFollowsTheOutcome)
{
    struct row {
        std::string arguments;
        int status;
        const char* outcome;
    };
    // A hand-over to the kernel is the one outcome a shell sees as success. Form 3 of halts.elf
    // spins without end, so the budget of 100 is what stops it.
    const row rows[] = {
        {program_path("kernel.elf"), 0, "kernel"},
        {program_path("print.elf"), 1, "halt"},
        {"--a0 0 " + program_path("faults.elf"), 2, "fault"},
        {"--limit 100 --a0 3 " + program_path("halts.elf"), 3, "limit"},
    };
    for (const row& c : rows) {
        const run_output r = boardsim("--json " + c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
        EXPECT_NE(r.out.find(std::string("\"outcome\":\"") + c.outcome + "\""), std::string::npos) << r.out;
    }
}

TEST(BoardsimCli, JsonCarriesConsoleArgumentsStatusAndCount)
{
    // The arguments are given in mixed notation but reported in decimal: 0x11 must come out as 17.
    const run_output r = boardsim("--json --a0 0x11 --a1 2 --a2 3 --a3 4 " + program_path("kernel.elf"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"("console":"L")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("args":[17,2,3,4])"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("status":)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("instructions":)"), std::string::npos) << r.out;

    const run_output text = boardsim(program_path("print.elf"));
    // rfind with position 0 can match only at the start, so this checks that the console text
    // comes first in the report, ahead of the outcome line.
    EXPECT_EQ(text.out.rfind("Hello from the board\n\rsecond line\n\r", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("outcome: halt"), std::string::npos) << text.out;
}

TEST(BoardsimCli, UsageAndInputErrorsGoToStderrWithTheirOwnStatus)
{
    struct row {
        std::string arguments;
        int status;
        const char* message;
    };
    // Status 64 is for a command line that cannot be understood, 65 for input that cannot be used.
    // 4G is one more than 32 bits can hold and fails as a number, while 1G is a valid number that
    // exceeds the largest RAM size and fails as a setting.
    const row rows[] = {
        {"", 64, "no image given"},
        {"--bogus " + program_path("print.elf"), 64, "unknown option '--bogus'"},
        {"--a0 12x " + program_path("print.elf"), 64, "--a0: invalid number '12x'"},
        {"--ram-size 4G " + program_path("print.elf"), 64, "--ram-size: invalid number '4G'"},
        {"--ram-size 1G " + program_path("print.elf"), 65, "no larger than 0x18000000"},
        {"--limit", 64, "--limit: missing value"},
        {"--permit 0x20-0x10 " + program_path("print.elf"), 64, "ends before it begins"},
        {"--stop-text x " + program_path("print.elf"), 64, "--stop-text needs --run-kernel"},
        {"/nonexistent/image", 65, "/nonexistent/image: cannot open"},
    };
    for (const row& c : rows) {
        const run_output r = boardsim(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
        // A refused call leaves standard output empty, so a caller that reads the report from
        // there does not mistake a message for one.
        EXPECT_EQ(r.out, "") << c.arguments;
    }
}

TEST(BoardsimCli, HelpDescribesEveryOption)
{
    const run_output r = boardsim("--help");
    EXPECT_EQ(r.status, 0);
    // The list is kept by hand and not taken from the program, so a new option has to be added
    // here to be checked.
    for (const char* option : {"--load-address", "--entry", "--a0", "--a3", "--status", "--ram-size", "--ram-fill",
                               "--lsr-busy", "--limit", "--run-kernel", "--stop-text", "--permit", "--compare",
                               "--soc-stubs", "--soc-value", "--json", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_NE(r.out.find("74  standard output could not be written"), std::string::npos);
}

// Numbers are decimal or 0x-hexadecimal: a leading zero is no octal, and
// there is no sign or white space to take. kernel.elf leaves a0 as it was
// entered with; count.elf's first block is four instructions, every later
// one three, so a budget of 10 runs 10 and one of 8 only 7.
TEST(BoardsimCli, NumbersAreDecimalOrHexadecimal)
{
    struct row {
        std::string arguments;
        int status;
        const char* expected;   // in the JSON report or on standard error
    };
    const std::string kernel = " " + program_path("kernel.elf");
    const std::string count = " --a0 100 " + program_path("count.elf");
    const std::string args = " " + program_path("args.elf");
    // With RAM sizes, args.elf tells the suffixes apart: it stores at 0x80100000, just past 1M, so
    // 1M faults while 1028K, the same as 0x101000, halts. 4294967295 is the largest argument and
    // one more is refused. As 010 is ten, the range 0x20-010 runs backwards from 32 to 10.
    const row rows[] = {
        {"--a0 010" + kernel, 0, R"("args":[10,)"},
        {"--a0 08" + kernel, 0, R"("args":[8,)"},
        {"--a0 0x1F" + kernel, 0, R"("args":[31,)"},
        {"--a0 0X1f" + kernel, 0, R"("args":[31,)"},
        {"--a0 4294967295" + kernel, 0, R"("args":[4294967295,)"},
        {"--limit 010" + count, 3, R"("instructions":10,)"},
        {"--limit 8" + count, 3, R"("instructions":7,)"},
        {"--ram-size 1028K" + args, 1, R"("outcome":"halt")"},
        {"--ram-size 1M" + args, 2, R"("outcome":"fault")"},
        {"--ram-size 0x101000" + args, 1, R"("outcome":"halt")"},
        {"--a0 4294967296" + kernel, 64, "--a0: invalid number '4294967296'"},
        {"--a0 -1" + kernel, 64, "--a0: invalid number '-1'"},
        {"--a0 +1" + kernel, 64, "--a0: invalid number '+1'"},
        {"--a0 0x" + kernel, 64, "--a0: invalid number '0x'"},
        {"--a0 ''" + kernel, 64, "--a0: invalid number ''"},
        {"--limit ' -1'" + count, 64, "--limit: invalid number ' -1'"},
        {"--limit '1 '" + count, 64, "--limit: invalid number '1 '"},
        {"--ram-fill 256" + kernel, 64, "--ram-fill: invalid number '256'"},
        {"--ram-size 1MB" + args, 64, "--ram-size: invalid number '1MB'"},
        {"--soc-value 0xb8060090=010" + kernel, 0, R"("outcome":"kernel")"},
        {"--permit 010-0x10" + kernel, 0, R"("outcome":"kernel")"},
        {"--permit 0x20-010" + kernel, 64, "ends before it begins"},
    };
    for (const row& c : rows) {
        const run_output r = boardsim("--json " + c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
        // Usage errors are explained on standard error; the other rows are looked up in the JSON
        // report.
        const std::string& seen = c.status == 64 ? r.err : r.out;
        EXPECT_NE(seen.find(c.expected), std::string::npos) << c.arguments << ": " << seen;
    }
}

// Files that cannot be images or compare files end in exit status 65 and
// a message, without reading or allocating more than RAM can hold: boardsim
// runs here in 1 GiB of address space.
TEST(BoardsimCli, UnusableFilesAreRefusedWithinBoundedMemory)
{
    const std::string claims_4_gib = write_fixture("cli_claims_4_gib.elf", elf_claiming_4_gib());
    const std::string overlapping = write_fixture("cli_overlapping.elf", elf_of_overlapping_segments());
    const std::string directory = ::testing::TempDir();
    const std::string kernel = " " + program_path("kernel.elf");
    struct row {
        std::string arguments;
        std::string message;
    };
    // /dev/zero has no end, so it can be refused only by a reader that stops at a bound. The bound
    // for a compare file is what remains of RAM from the kernel address: 0x04000000 - 0x60000 =
    // 0x03fa0000.
    const row rows[] = {
        {directory, directory + ": is a directory"},
        {"--compare " + directory + kernel, directory + ": is a directory"},
        {"/dev/zero", "/dev/zero: longer than the RAM of 0x04000000 bytes"},
        {"--compare /dev/zero" + kernel, "/dev/zero: longer than the 0x03fa0000 bytes of RAM from 0x80060000"},
        {claims_4_gib, "4294967280 bytes at 0x80060000 do not fit in RAM"},
        {overlapping, "PT_LOAD segments 0 and 1 overlap in RAM"},
    };
    for (const row& c : rows) {
        // ulimit -v counts in KiB: 1048576 KiB is 1 GiB. The overlapping segments add up to 2.5
        // GiB, so allocating them before checking would fail here with something other than the
        // expected message.
        const run_output r = boardsim(c.arguments, "ulimit -v 1048576; ");
        EXPECT_EQ(r.status, 65) << c.arguments << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.arguments;
    }
}

// A report or help text that standard output cannot take is an error of its
// own, whatever the outcome was.
TEST(BoardsimCli, WriteErrorOnStandardOutputIsExitStatus74)
{
    // Without the write error these four would exit with 0, 0, 1 and 2, so 74 has to take
    // precedence over each of them. The first element is spelled as a std::string because all
    // elements of the list must have one type.
    for (const std::string& arguments : {std::string("--help"), "--json " + program_path("kernel.elf"), program_path("print.elf"),
                                        "--json --a0 0 " + program_path("faults.elf")}) {
        // /dev/full accepts being opened but fails writes as a full disk would.
        const run_output r = boardsim(arguments, "", "/dev/full");
        EXPECT_EQ(r.status, 74) << arguments;
        EXPECT_NE(r.err.find("boardsim: write error on standard output"), std::string::npos) << arguments << ": " << r.err;
    }
}
