// A tool whose standard output cannot take what it printed fails with a
// message instead of exiting 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/stdout_check.h"

namespace {

// Runs the check in a child whose standard output is /dev/full; returns its
// exit status and what it said on standard error.
std::pair<int, std::string> run_on_full_device(bool print)
{
    int err_pipe[2];
    if (pipe(err_pipe) != 0)
        return {-1, "pipe"};
    const pid_t child = fork();
    if (child == 0) {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        if (print)
            std::cout << "memory map\n";
        _exit(stdout_delivered("tool") ? 0 : 1);
    }
    close(err_pipe[1]);
    std::string err;
    char buffer[256];
    for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, static_cast<size_t>(n));
    close(err_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

}  // namespace

TEST(CliStdout, WriteErrorIsReported)
{
    const auto [status, err] = run_on_full_device(true);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "tool: write error on standard output: No space left on device\n");
}

TEST(CliStdout, NothingPrintedIsNoError)
{
    const auto [status, err] = run_on_full_device(false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
}
