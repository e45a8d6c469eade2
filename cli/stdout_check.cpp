/*
 * Flushes both output layers, std::cout before stdio because its characters may pass through
 * stdout's buffer, and tests their sticky error flags so that earlier failures count too.
 */
#include "cli/stdout_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

bool stdout_delivered(const char* tool)
{
    // Keeps an errno left from before the flushes out of the message.
    errno = 0;
    std::cout.flush();
    const bool stream_ok = !std::cout.fail();
    const bool stdio_ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (stream_ok && stdio_ok)
        return true;
    const int error = errno;
    std::fprintf(stderr, "%s: write error on standard output%s%s\n", tool, error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return false;
}
