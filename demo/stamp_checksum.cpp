// stamp_checksum: writes the demo kernel's checksum into its checksum word.
//
// The checksum is FNV-1a over the image's big-endian 32-bit words with the
// checksum word (offset 8) counted as 0, the same sum that demo/kernel.S
// computes at run time.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/checksum.h"

namespace {

const char usage[] =
    "Usage: stamp_checksum INPUT OUTPUT\n"
    "Copies the demo kernel image INPUT to OUTPUT with its checksum word (offset 8)\n"
    "set to the FNV-1a sum of its 32-bit words. OUTPUT is written whole or not at all.\n";

// Returns the exit status 1, so that main can report and leave in one statement; a wrong command
// line gets 2.
int fail(const std::string& message)
{
    std::cerr << "stamp_checksum: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << usage;
        return 0;
    }
    if (argc != 3) {
        std::cerr << usage;
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];

    std::ifstream in(input, std::ios::binary);
    if (!in)
        return fail(input + ": cannot open: " + std::strerror(errno));
    // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
    // iterators copy raw bytes, whitespace included.
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail(input + ": cannot read: " + std::strerror(errno));
    // At least 12 bytes, so that the store at offsets 8 to 11 stays inside the image, and a
    // multiple of 4, because demo_checksum reads whole words: 12 and 16 pass, 14 does not.
    if (image.size() < demo_checksum_offset + 4 || image.size() % 4 != 0)
        return fail(input + ": not a demo kernel image (" + std::to_string(image.size()) +
                    " bytes; a whole number of words past the checksum word is needed)");

    const uint32_t sum = demo_checksum(image.data(), image.size());
    // Most significant byte first: 0x12345678 is stored as 12 34 56 78. The sum counts this word
    // as 0, so stamping a stamped image again gives the same bytes.
    for (int i = 0; i < 4; ++i)
        image[demo_checksum_offset + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));

    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        // Closing flushes the buffer, so a late write failure shows in the stream state before the
        // rename.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return fail(output + ": cannot write: " + std::strerror(errno));
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        // Saved first, because std::remove may change errno.
        const int error = errno;
        std::remove(temporary.c_str());
        return fail(output + ": cannot write: " + std::strerror(error));
    }
    return 0;
}
