// mkimage: compresses a kernel into the payload, links the loader around it
// and writes the flat image and its ELF wrapper.
#include <getopt.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "cli/number.h"
#include "cli/stdout_check.h"
#include "image/assemble.h"
#include "image/interrupts.h"

namespace {

const char usage[] =
    "Usage: mkimage (--kernel FILE | --payload FILE) [OPTION]...\n"
    "Builds the boot image of the kernel loader: compresses a kernel into an\n"
    "LZMA-alone payload, links the loader around it and writes the flat image\n"
    "and its ELF wrapper. Either step can run alone.\n"
    "\n"
    "Input (exactly one):\n"
    "  --kernel FILE         kernel image to compress (1 to 24772608 bytes)\n"
    "  --payload FILE        ready-made LZMA-alone stream, linked as it is\n"
    "\n"
    "Outputs (at least one; written together, each whole, once every check has\n"
    "passed; until then a failure or an interrupt leaves them as they were):\n"
    "  --payload-out FILE    the compressed kernel (with --kernel)\n"
    "  --bin FILE            the flat image\n"
    "  --elf FILE            the ELF wrapper of the flat image\n"
    "An output must be a regular file or a new name, and none of the inputs;\n"
    "for a symbolic link, the file it points to is replaced.\n"
    "\n"
    "Link:\n"
    "  --script FILE         linker script (default " MKIMAGE_DEFAULT_SCRIPT ")\n"
    "  --archive FILE        loader archive (default " MKIMAGE_DEFAULT_ARCHIVE ")\n"
    "  --cross-prefix PREFIX cross tools prefix (default mips-linux-gnu-)\n"
    "  --ram-size SIZE       board RAM in bytes, decimal or 0x-hexadecimal, with\n"
    "                        an optional K, M or G (2^10, 2^20, 2^30; no sign,\n"
    "                        no octal: 030M is 30 MiB); fail when the image\n"
    "                        needs more\n"
    "  --allow-invalid-payload\n"
    "                        link a payload whose header mkimage refuses, with a\n"
    "                        warning: one the loader refuses at boot (properties\n"
    "                        byte 225 or more, size 0 or above the limit) or\n"
    "                        whose size is 4 GiB or more; for testing how the\n"
    "                        loader takes it\n"
    "\n"
    "  -h, --help            show this help and exit\n"
    "\n"
    "After a link it prints the memory map of the image and the RAM it needs.\n";

// Values from 256 up lie above every character code, so they cannot collide with 'h' or with the
// ':' and '?' that getopt_long returns for errors.
enum option_id {
    opt_kernel = 256, opt_payload, opt_payload_out, opt_bin, opt_elf, opt_script, opt_archive,
    opt_cross_prefix, opt_ram_size, opt_allow_invalid,
};

// A null third field makes getopt_long return the fourth, so --help arrives as 'h' just like -h.
// The all-zero entry ends the table.
const option long_options[] = {
    {"kernel", required_argument, nullptr, opt_kernel},
    {"payload", required_argument, nullptr, opt_payload},
    {"payload-out", required_argument, nullptr, opt_payload_out},
    {"bin", required_argument, nullptr, opt_bin},
    {"elf", required_argument, nullptr, opt_elf},
    {"script", required_argument, nullptr, opt_script},
    {"archive", required_argument, nullptr, opt_archive},
    {"cross-prefix", required_argument, nullptr, opt_cross_prefix},
    {"ram-size", required_argument, nullptr, opt_ram_size},
    {"allow-invalid-payload", no_argument, nullptr, opt_allow_invalid},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// Exit status 2 marks a wrong command line; failures during the work itself give 1.
[[noreturn]] void usage_error(const std::string& problem) {
    std::cerr << "mkimage: " << problem << "\nTry 'mkimage --help' for more information.\n";
    std::exit(2);
}

// A file name option's argument; an empty one names no file.
std::filesystem::path file_name(const char* option) {
    if (*optarg == '\0') usage_error(std::string("the file name given to --") + option + " is empty");
    return optarg;
}

}  // namespace

int main(int argc, char** argv) {
    assembly_request request;
    request.link.tool_prefix = "mips-linux-gnu-";
    request.link.script = MKIMAGE_DEFAULT_SCRIPT;
    request.link.archive = MKIMAGE_DEFAULT_ARCHIVE;

    opterr = 0;
    for (int option; (option = getopt_long(argc, argv, ":h", long_options, nullptr)) != -1;) {
        switch (option) {
        case opt_kernel: request.kernel = file_name("kernel"); break;
        case opt_payload: request.payload = file_name("payload"); break;
        case opt_payload_out: request.payload_out = file_name("payload-out"); break;
        case opt_bin: request.bin_out = file_name("bin"); break;
        case opt_elf: request.elf_out = file_name("elf"); break;
        case opt_script: request.link.script = file_name("script"); break;
        case opt_archive: request.link.archive = file_name("archive"); break;
        case opt_cross_prefix: request.link.tool_prefix = optarg; break;
        case opt_ram_size:
            request.ram_size = parse_cli_number(optarg, UINT64_MAX, number_suffixes::binary);
            if (!request.ram_size) usage_error(std::string("invalid RAM size '") + optarg + "'");
            break;
        case opt_allow_invalid: request.allow_invalid_payload = true; break;
        case 'h': std::cout << usage; return stdout_delivered("mkimage") ? 0 : 1;
        case ':': usage_error(std::string("option '") + argv[optind - 1] + "' needs an argument");
        default: usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc) usage_error(std::string("unexpected argument '") + argv[optind] + "'");

    try {
        if (std::string problem = request_problem(request); !problem.empty()) usage_error(problem);
        handle_interrupts();
        assemble(request, std::cout);
    } catch (const std::bad_alloc&) {
        std::cerr << "mkimage: out of memory\n";
        return 1;
    } catch (const std::exception& error) {  // image_error, and file-system errors
        std::cerr << "mkimage: " << error.what() << '\n';
        return 1;
    }
    // A report that standard output did not take fails the run; the outputs,
    // complete by now, stay.
    return stdout_delivered("mkimage") ? 0 : 1;
}
