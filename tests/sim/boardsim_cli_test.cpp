// The boardsim program: exit status by outcome, --json, usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "program_files.h"

namespace {

struct run_output {
    // The program's exit status, or -1 when it did not exit by itself, for example after a signal.
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the program through the shell and waits for it. The shell splits arguments at spaces, so a
// value that contains one must bring its own quotes.
run_output boardsim(const std::string& arguments)
{
    // ctest runs the tests of this file in parallel processes.
    static int calls = 0;
    // The process id separates parallel processes and the counter separates calls within one, so
    // no run overwrites the output of another.
    const std::string stem = ::testing::TempDir() + "boardsim." + std::to_string(getpid()) + "." + std::to_string(++calls);
    const std::string out = stem + ".out";
    const std::string err = stem + ".err";
    const std::string command = std::string(BOARDSIM_PATH) + " " + arguments + " >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit, hence the test before it. The output
    // files are complete by now because std::system returns after the command has ended.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

}  // namespace

TEST(BoardsimCli, ExitStatusFollowsTheOutcome)
{
    struct row {
        std::string arguments;
        int status;
        const char* outcome;
    };
    // The last two rows choose their case with --a0: form 0 of faults.elf faults, and loop 3 of
    // halts.elf runs until the limit of 100 ends it.
    const row rows[] = {
        {program_path("kernel.elf"), 0, "kernel"},
        {program_path("print.elf"), 1, "halt"},
        {"--a0 0 " + program_path("faults.elf"), 2, "fault"},
        {"--limit 100 --a0 3 " + program_path("halts.elf"), 3, "limit"},
    };
    for (const row& c : rows) {
        const run_output r = boardsim("--json " + c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
        // The key and its quotes are part of the search, so the word appearing elsewhere in the
        // report, such as in a path, does not count.
        EXPECT_NE(r.out.find(std::string("\"outcome\":\"") + c.outcome + "\""), std::string::npos) << r.out;
    }
}

TEST(BoardsimCli, JsonCarriesConsoleArgumentsStatusAndCount)
{
    const run_output r = boardsim("--json --a0 0x11 --a1 2 --a2 3 --a3 4 " + program_path("kernel.elf"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"("console":"L")"), std::string::npos) << r.out;
    // Numbers are accepted in hexadecimal and decimal but written in decimal, so 0x11 comes back
    // as 17.
    EXPECT_NE(r.out.find(R"("args":[17,2,3,4])"), std::string::npos) << r.out;
    // Here and for the count the key alone is checked, so a change to the test program does not
    // break this test.
    EXPECT_NE(r.out.find(R"("status":)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("instructions":)"), std::string::npos) << r.out;

    const run_output text = boardsim(program_path("print.elf"));
    // rfind with position 0 can match just at the start, so this demands that the plain report
    // begins with the console text.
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
    // A wrong command line gives 64 and an unreadable image 65, both clear of the outcome codes 0
    // to 3. Most option rows name a valid image, so the option is the sole cause of the error.
    // "12x" shows that a number must be valid to its last character.
    const row rows[] = {
        {"", 64, "no image given"},
        {"--bogus " + program_path("print.elf"), 64, "unknown option '--bogus'"},
        {"--a0 12x " + program_path("print.elf"), 64, "--a0: invalid number '12x'"},
        {"--limit", 64, "--limit: missing value"},
        {"--permit 0x20-0x10 " + program_path("print.elf"), 64, "ends before it begins"},
        {"--stop-text x " + program_path("print.elf"), 64, "--stop-text needs --run-kernel"},
        {"/nonexistent/image", 65, "/nonexistent/image: cannot open"},
    };
    for (const row& c : rows) {
        const run_output r = boardsim(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
        // A script that reads standard output must not mistake an error message for a report.
        EXPECT_EQ(r.out, "") << c.arguments;
    }
}

TEST(BoardsimCli, HelpDescribesEveryOption)
{
    const run_output r = boardsim("--help");
    EXPECT_EQ(r.status, 0);
    // A new option has to be added here by hand. --a0 and --a3 stand for the four argument
    // options.
    for (const char* option : {"--load-address", "--entry", "--a0", "--a3", "--status", "--ram-size", "--ram-fill",
                               "--lsr-busy", "--limit", "--run-kernel", "--stop-text", "--permit", "--compare",
                               "--soc-stubs", "--soc-value", "--json", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}
