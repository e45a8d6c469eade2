// The board simulator: a MIPS32 24Kc big-endian SoC board on Unicorn, with
// RAM at physical 0, the SoC's 16550 UART, an optional stub of the rest of
// the SoC register space and the boot firmware's part (place the image, enter
// it with a0..a3). One call boots one image on a fresh engine and reports how
// the run ended and what the program did on the way.
//
// Addresses in this interface are the program's own (KSEG0 0x8xxxxxxx or
// KSEG1 0xAxxxxxxx); both segments fold to the same physical address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

inline constexpr uint32_t default_ram_size = 64u << 20;
// Where the boot firmware places a flat image and where the loader enters
// the kernel: the same address. The hand-over is a jump there from an
// instruction outside what the image placed from that address on (the
// loader jumps from its link address); entering there, or a program loaded
// there branching back to its start, is none.
inline constexpr uint32_t default_load_address = 0x80060000;
inline constexpr uint32_t kernel_entry_address = 0x80060000;
inline constexpr uint64_t default_instruction_limit = 4'000'000'000ull;

inline constexpr uint32_t uart_physical = 0x18020000;
inline constexpr uint32_t soc_physical_begin = 0x18000000;
inline constexpr uint32_t soc_physical_end = 0x20000000;   // exclusive
inline constexpr uint32_t cache_line_bytes = 32;

// The two cache operations the loader uses (the rt field of `cache`).
inline constexpr uint32_t cache_op_dcache_writeback_invalidate = 0x15;
inline constexpr uint32_t cache_op_icache_invalidate = 0x10;

// Half-open [begin, end).
struct address_range {
    uint32_t begin = 0;
    uint32_t end = 0;
    bool operator==(const address_range&) const = default;
};

enum class image_format { detect, elf, flat };

// A stubbed SoC register: loads of this word read `value`.
struct soc_register {
    uint32_t address = 0;   // physical, or its KSEG1 alias
    uint32_t value = 0;
};

struct board_config {
    uint32_t ram_size = default_ram_size;     // bytes, a multiple of 4 KiB
    uint8_t ram_fill = 0;                     // every RAM byte before the image is placed

    std::string image_path;
    image_format format = image_format::detect;  // detect: ELF by its magic, else flat
    uint32_t load_address = default_load_address; // flat images only
    std::optional<uint32_t> entry;            // default: e_entry, or the flat load address

    std::array<uint32_t, 4> args{};           // a0..a3 at entry
    std::optional<uint32_t> status;           // cp0 Status at entry; default: the CPU's reset value
    // cp0 Config at entry; default: the CPU's reset value. The engine gives
    // no register access to Config, so the boot ROM sets it with mtc0.
    std::optional<uint32_t> config;

    uint32_t lsr_not_ready_reads = 0;         // LSR reads with THRE clear before each character
    uint64_t instruction_limit = default_instruction_limit;

    // Let the kernel run on after the hand-over: until it halts, faults,
    // spends the budget or (if set) the console ends with stop_text.
    bool run_kernel = false;
    std::string stop_text;

    // RAM writes outside these ranges are reported as stray; empty means
    // every write is permitted (and the check costs nothing). Checked until
    // the kernel hand-over.
    std::vector<address_range> permitted_writes;

    // Compared with RAM from kernel_entry_address at the hand-over.
    std::string compare_path;

    // Map 0x18000000-0x1FFFFFFF (except the UART) as stub registers that
    // read as configured (default 0) and log every access; otherwise any
    // access there is a fault.
    bool soc_stubs = false;
    std::vector<soc_register> soc_values;

    // Count the runs of every translated block (board_result::profile).
    bool profile_blocks = false;
};

enum class outcome { kernel, halt, fault, limit };
const char* outcome_name(outcome o);

struct cache_op {
    uint32_t op = 0;        // rt field: 0x15 D writeback-invalidate, 0x10 I invalidate, ...
    uint32_t address = 0;   // base + offset, as the program computed it
    uint32_t pc = 0;
    bool operator==(const cache_op&) const = default;
};

struct sync_event {
    uint32_t pc = 0;
    uint64_t cache_ops_before = 0;   // cache ops recorded before this sync
};

struct cache_summary {
    uint64_t dcache_ops = 0;          // op 0x15
    uint64_t icache_ops = 0;          // op 0x10
    uint64_t other_ops = 0;
    // Contiguous runs of lines that got any of the two operations, in
    // address order (line-aligned, end exclusive).
    std::vector<address_range> covered;
    // Lines whose first instruction-cache invalidation came without an
    // earlier data-cache writeback of the same line, or that got only one
    // of the two operations.
    std::vector<uint32_t> lines_out_of_order;
};

struct stray_write {
    uint32_t pc = 0;
    uint32_t address = 0;
    uint32_t size = 0;
};

struct soc_access {
    uint32_t pc = 0;
    uint32_t address = 0;    // physical
    uint32_t size = 0;
    bool write = false;
    uint32_t value = 0;      // value read or stored
};

enum class compare_state { not_requested, not_reached, equal, differs };

// One block of the per-block profile: its instructions ran `executions`
// times. A block the engine translated again with other bounds is a block of
// its own.
struct block_count {
    uint32_t address = 0;
    uint32_t instructions = 0;
    uint64_t executions = 0;
};

struct board_result {
    outcome end = outcome::fault;
    bool kernel_entered = false;      // the loader handed over to the kernel
    bool stop_text_seen = false;      // run_kernel: the console ended with stop_text

    std::string console;              // bytes stored to THR, exactly (CRs included)
    uint64_t instructions = 0;        // executed before the stop
    std::array<uint32_t, 4> args{};   // a0..a3 at the stop
    uint32_t status = 0;              // cp0 Status at the stop
    uint32_t pc = 0;                  // where the run stopped

    std::string fault;                // outcome::fault: what went wrong
    uint32_t fault_address = 0;       // the address involved, if any (UART and SoC: physical)

    // Up to the kernel hand-over (what the kernel does after it is its own).
    std::vector<cache_op> cache_ops;  // in execution order
    std::vector<sync_event> syncs;
    cache_summary cache;

    std::vector<stray_write> stray_writes;   // the first max_logged ones
    uint64_t stray_write_count = 0;
    std::vector<soc_access> soc_accesses;    // the first max_logged ones

    compare_state compare = compare_state::not_requested;
    uint32_t compare_first_difference = 0;   // offset from kernel_entry_address

    uint32_t ram_size = 0;
    std::vector<uint8_t> ram;                // RAM as the run left it (physical 0 upward)

    // profile_blocks: every block run, by address then size. A stop inside a
    // block counts that run in full; `instructions` above does not.
    std::vector<block_count> profile;

    static constexpr size_t max_logged = 4096;

    // RAM at a program address; throws std::out_of_range outside RAM.
    uint32_t read_word(uint32_t address) const;     // big-endian
    uint8_t read_byte(uint32_t address) const;
    std::vector<uint8_t> read(uint32_t address, uint32_t length) const;
};

// A problem with the configuration or its files (unreadable image or
// directory, a file longer than RAM can hold, ELF that is not MIPS32
// big-endian, a segment outside RAM or over another, ...). The message names
// the file and the problem. Thrown before anything is allocated for the run.
struct board_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

board_result board_run(const board_config& config);

// Counts, covered runs and order per line of a list of cache operations.
cache_summary summarize_cache_ops(const std::vector<cache_op>& ops);

// The result as one JSON object (outcome, console, instructions, args,
// status, pc, fault, cache summary, syncs, stray writes, compare).
std::string result_json(const board_result& result);
// The result for a reader: console first, then outcome and observations.
std::string result_summary(const board_result& result);

}  // namespace board
