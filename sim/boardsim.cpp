// boardsim: boots an image on the simulated board and reports how it ended.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/number.h"
#include "cli/stdout_check.h"
#include "sim/board.h"

namespace {

// These stay clear of the 0 to 3 that exit_status returns, so a script can tell a run's outcome
// from a failure of boardsim itself. The table at the end of usage_text lists both groups and must
// change with them.
constexpr int exit_usage = 64;
constexpr int exit_input = 65;
constexpr int exit_output = 74;

const char usage_text[] =
    "Usage: boardsim [options] IMAGE\n"
    "Boots IMAGE on a simulated MIPS32 24Kc big-endian board (RAM at physical 0,\n"
    "16550 UART at 0xB8020000) as its boot firmware would, and reports the\n"
    "console, how the run ended and what the program did.\n"
    "\n"
    "IMAGE is an ELF executable (recognised by its magic; every PT_LOAD segment\n"
    "is placed at its p_paddr and entered at e_entry) or else a flat binary.\n"
    "\n"
    "Options:\n"
    "  --load-address ADDR  where a flat image is placed and entered (default 0x80060000)\n"
    "  --entry ADDR         enter here instead of e_entry or the load address\n"
    "  --a0 V, --a1 V, --a2 V, --a3 V\n"
    "                       boot arguments in a0..a3 at entry (default 0)\n"
    "  --status V           cp0 Status at entry (default: the CPU's reset value)\n"
    "  --config V           cp0 Config at entry, set by the boot ROM (default: the\n"
    "                       CPU's reset value, 0x80008482)\n"
    "  --ram-size BYTES     RAM size, a multiple of 4 KiB up to 384M; K, M and G\n"
    "                       suffixes (default 64M)\n"
    "  --ram-fill BYTE      value of every RAM byte before the image is placed (default 0)\n"
    "  --lsr-busy N         line status reads that show the transmitter busy before\n"
    "                       each character; a store before it shows empty is a fault (default 0)\n"
    "  --limit N            instruction budget (default 4000000000)\n"
    "  --run-kernel         let the kernel run on after the hand-over at 0x80060000\n"
    "  --stop-text TEXT     with --run-kernel: stop once the console ends with TEXT\n"
    "  --permit BEGIN-END   RAM range [BEGIN, END) the program may write; repeatable.\n"
    "                       With any range given, writes outside them (until the\n"
    "                       hand-over) are reported as stray writes\n"
    "  --compare FILE       at the hand-over, compare RAM from 0x80060000 with FILE\n"
    "  --soc-stubs          map the SoC register space 0x18000000-0x1FFFFFFF as stub\n"
    "                       registers that read 0 and log every access (default: fault)\n"
    "  --soc-value ADDR=V   a stub register that reads V (implies --soc-stubs); repeatable\n"
    "  --json               print one JSON object instead of the summary\n"
    "  --profile FILE       write the per-block profile to FILE: one line per block,\n"
    "                       address, instructions, runs and their product, the\n"
    "                       costliest block first\n"
    "  --help               print this help and exit\n"
    "\n"
    "Numbers are decimal or 0x-prefixed hexadecimal, without sign or spaces\n"
    "(010 is ten).\n"
    "\n"
    "Outcomes and exit status:\n"
    "  0   kernel  the program jumped to the kernel at 0x80060000 from outside\n"
    "              what the image placed there (or, with --run-kernel, the\n"
    "              console ended with the stop text)\n"
    "  1   halt    the program reached a branch to itself\n"
    "  2   fault   unmapped, misaligned or forbidden access, invalid instruction\n"
    "              or any other exception\n"
    "  3   limit   the instruction budget is spent\n"
    "  64  usage error\n"
    "  65  the image or another input file cannot be used\n"
    "  74  standard output could not be written\n";

struct usage_error {
    std::string message;
};

// max is inclusive, and a value above it is reported the same way as malformed text. With max
// 0xFF, as for --ram-fill, 255 passes and 256 is refused. suffixes also decides whether the
// message mentions K, M and G.
uint64_t parse_number(const std::string& option, const std::string& text, uint64_t max,
                      number_suffixes suffixes = number_suffixes::none)
{
    const std::optional<uint64_t> value = parse_cli_number(text, max, suffixes);
    if (!value)
        throw usage_error{option + ": invalid number '" + text + "' (decimal or 0x-prefixed hexadecimal" +
                          (suffixes == number_suffixes::binary ? " with an optional K, M or G" : "") + ", at most " +
                          std::to_string(max) + ")"};
    return *value;
}

uint32_t parse_u32(const std::string& option, const std::string& text)
{
    // The cap of 0xFFFFFFFF is what makes this narrowing lossless.
    return static_cast<uint32_t>(parse_number(option, text, 0xFFFFFFFFu));
}

// Splits at the first dash; numbers carry no sign, so that dash can only be the separator.
// 0x1000-0x2000 becomes begin 0x1000 and exclusive end 0x2000. Equal bounds pass and give an empty
// range, which still makes permitted_writes non-empty.
board::address_range parse_range(const std::string& option, const char* text)
{
    const char* dash = std::strchr(text, '-');
    if (dash == nullptr)
        throw usage_error{option + ": expected BEGIN-END, got '" + text + "'"};
    board::address_range range{parse_u32(option, std::string(text, dash)), parse_u32(option, dash + 1)};
    if (range.end < range.begin)
        throw usage_error{option + ": range '" + text + "' ends before it begins"};
    return range;
}

// Splits at the first equals sign, so 0x18060000=0x5 gives that address and the value 5. The
// address need only fit 32 bits here; whether it lies in the SoC range is not checked.
board::soc_register parse_register(const std::string& option, const char* text)
{
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr)
        throw usage_error{option + ": expected ADDR=VALUE, got '" + text + "'"};
    return {parse_u32(option, std::string(text, equals)), parse_u32(option, equals + 1)};
}

struct options {
    board::board_config config;
    bool json = false;
    bool help = false;
    // Empty means no profile is written; parse sets it together with config.profile_blocks, which
    // turns the counting on.
    std::string profile_path;
};

// Options and the image may come in any order. A single-valued option given twice keeps the last
// value, while --permit and --soc-value add to their lists. The first problem met is thrown as
// usage_error, even after --help, which does not end the loop.
options parse(int argc, char** argv)
{
    options o;
    bool have_image = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing the loop's own i, so a branch must call it
        // exactly once. The argument is taken whatever it looks like: after --stop-text, --json is
        // the text and not an option.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                throw usage_error{arg + ": missing value"};
            return argv[++i];
        };
        board::board_config& c = o.config;
        if (arg == "--help") {
            o.help = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--profile") {
            o.profile_path = value();
            c.profile_blocks = true;
        } else if (arg == "--load-address") {
            c.load_address = parse_u32(arg, value());
        } else if (arg == "--entry") {
            c.entry = parse_u32(arg, value());
        } else if (arg == "--a0" || arg == "--a1" || arg == "--a2" || arg == "--a3") {
            // The branch matched one of four exact strings, so arg[3] is a digit from 0 to 3: --a2
            // gives '2' - '0' = 2, within the array.
            c.args[static_cast<size_t>(arg[3] - '0')] = parse_u32(arg, value());
        } else if (arg == "--status") {
            c.status = parse_u32(arg, value());
        } else if (arg == "--config") {
            c.config = parse_u32(arg, value());
        } else if (arg == "--ram-size") {
            // Only the 32-bit limit is enforced here, not the multiple of 4 KiB or the 384M
            // maximum of the usage text. 64M gives 67108864; 4G is one past the cap and is
            // refused.
            c.ram_size = static_cast<uint32_t>(parse_number(arg, value(), 0xFFFFFFFFu, number_suffixes::binary));
        } else if (arg == "--ram-fill") {
            c.ram_fill = static_cast<uint8_t>(parse_number(arg, value(), 0xFF));
        } else if (arg == "--lsr-busy") {
            c.lsr_not_ready_reads = parse_u32(arg, value());
        } else if (arg == "--limit") {
            c.instruction_limit = parse_number(arg, value(), UINT64_MAX);
        } else if (arg == "--run-kernel") {
            c.run_kernel = true;
        } else if (arg == "--stop-text") {
            c.stop_text = value();
        } else if (arg == "--permit") {
            c.permitted_writes.push_back(parse_range(arg, value()));
        } else if (arg == "--compare") {
            c.compare_path = value();
        } else if (arg == "--soc-stubs") {
            c.soc_stubs = true;
        } else if (arg == "--soc-value") {
            c.soc_stubs = true;
            c.soc_values.push_back(parse_register(arg, value()));
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone - does not get here: it is one character long and is taken as the image path,
            // a file of that name.
            throw usage_error{"unknown option '" + arg + "'"};
        } else if (have_image) {
            throw usage_error{"more than one image given ('" + c.image_path + "', '" + arg + "')"};
        } else {
            c.image_path = arg;
            have_image = true;
        }
    }
    // The combinations are checked after the loop because --stop-text may come before
    // --run-kernel. --help excuses only the missing image.
    if (!o.help && !have_image)
        throw usage_error{"no image given"};
    if (!o.config.stop_text.empty() && !o.config.run_kernel)
        throw usage_error{"--stop-text needs --run-kernel"};
    return o;
}

// The switch has no default, so a compiler that checks enum switches can point at a new outcome
// without a case. The return after it answers as for a fault.
int exit_status(board::outcome end)
{
    switch (end) {
    case board::outcome::kernel: return 0;
    case board::outcome::halt: return 1;
    case board::outcome::fault: return 2;
    case board::outcome::limit: return 3;
    }
    return 2;
}

// Writes the profile, costliest block first; false when the file cannot be
// written.
bool write_profile(const std::string& path, std::vector<board::block_count> profile)
{
    // profile is a by-value copy, so sorting it leaves the caller's address order alone. The
    // products are 64-bit because executions is: 4 instructions run 1000 times (4000) come before
    // 100 run 30 times (3000). Blocks with equal products come in no particular order.
    std::sort(profile.begin(), profile.end(), [](const board::block_count& a, const board::block_count& b) {
        return a.instructions * a.executions > b.instructions * b.executions;
    });
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    std::fprintf(file, "# address instructions runs product\n");
    for (const board::block_count& block : profile)
        std::fprintf(file, "0x%08x %u %llu %llu\n", block.address, block.instructions,
                     static_cast<unsigned long long>(block.executions),
                     static_cast<unsigned long long>(block.executions * block.instructions));
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    options o;
    try {
        o = parse(argc, argv);
    } catch (const usage_error& e) {
        std::fprintf(stderr, "boardsim: %s\nTry 'boardsim --help'.\n", e.message.c_str());
        return exit_usage;
    }
    if (o.help) {
        std::fputs(usage_text, stdout);
        return stdout_delivered("boardsim") ? 0 : exit_output;
    }
    try {
        const board::board_result result = board::board_run(o.config);
        // The profile goes out before the report, so if it cannot be written the exit status is 65
        // and standard output stays empty.
        if (!o.profile_path.empty() && !write_profile(o.profile_path, result.profile)) {
            std::fprintf(stderr, "boardsim: %s: cannot write the profile: %s\n", o.profile_path.c_str(),
                         std::strerror(errno));
            return exit_input;
        }
        const std::string text = o.json ? board::result_json(result) : board::result_summary(result);
        // Written by length, so a NUL byte in the text would not cut it short.
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Lost output outranks the outcome: a run that reached the kernel then exits with 74, not
        // 0.
        return stdout_delivered("boardsim") ? exit_status(result.end) : exit_output;
    } catch (const board::board_error& e) {
        std::fprintf(stderr, "boardsim: %s\n", e.what());
        return exit_input;
    }
}
