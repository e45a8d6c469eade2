// The board on Unicorn. What the engine does and does not do, and how the
// board copes:
// - KSEG0 and KSEG1 addresses fold to physical, so RAM (physical 0) and the
//   UART (physical 0x18020000) are mapped once each. kuseg is physical as it
//   is while Status ERL is set (as from reset); otherwise it and KSEG2/3 go
//   through a TLB with no entries. Memory hooks see the program's virtual
//   address, MMIO callbacks an offset into the region.
// - `cache` and `sync` run as no-ops. Each translated block is scanned when
//   it starts; a code hook is added on every cache, sync and halt word not
//   hooked yet and the block is translated again before it runs (or, for a
//   one-instruction block, observed in place), so its first run is observed.
// - The PC is not kept up to date inside hooks, and exceptions report none.
//   The board knows the block that is running and finds the instruction
//   behind a bus event or an exception in it (see locate_access), or, for a
//   fetch, where the block went (see next_fetch).
// - Instructions are counted per block as it starts; a stop inside a block
//   counts only the instructions before the stopping one.
// - One engine per run, never resumed after a stop.
#include "sim/board.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include <unicorn/unicorn.h>

#include "sim/hex.h"
#include "sim/image_file.h"
#include "sim/mips_decode.h"

namespace board {
namespace {

constexpr uint32_t page_size = 4096;
constexpr uint32_t max_cache_ops_per_ram_line = 8;
constexpr uint32_t boot_rom_physical = 0x1FC00000;  // the MIPS reset vector
constexpr uint32_t boot_rom_address = 0xBFC00000;   // seen through KSEG1
constexpr uint32_t uart_region_size = 0x1000;
constexpr uint32_t uart_thr_offset = 0x00;
constexpr uint32_t uart_lsr_offset = 0x14;
constexpr uint32_t lsr_idle = 0x60;    // THRE and TEMT set
constexpr uint32_t lsr_busy = 0x00;
constexpr uint32_t ram_physical_limit = soc_physical_begin;
constexpr uint32_t status_erl = 1u << 2;

// Exception codes as the engine raises them.
std::string exception_name(uint32_t code)
{
    switch (code) {
    case 12: return "address error on load";
    case 13: return "address error on store";
    case 17: return "syscall";
    case 18: return "breakpoint";
    case 19: return "coprocessor unusable";
    case 20: return "reserved instruction";
    case 21: return "arithmetic overflow";
    case 22: return "trap";
    case 26: return "TLB miss on load";
    case 27: return "TLB miss on store";
    default: return "exception " + std::to_string(code);
    }
}

// Exceptions raised by the instruction that ends its block.
bool ends_block(uint32_t code) { return code == 17 || code == 18 || code == 19 || code == 20; }

constexpr int arg_regs[4] = {UC_MIPS_REG_A0, UC_MIPS_REG_A1, UC_MIPS_REG_A2, UC_MIPS_REG_A3};

inline uint32_t big_endian_word(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

struct ram_buffer {
    uint8_t* data = nullptr;
    ~ram_buffer() { std::free(data); }
};

struct engine {
    uc_engine* uc = nullptr;
    ~engine() { if (uc) uc_close(uc); }
};

class board_run_state;

// The SoC stubs are two MMIO regions (below and above the UART) whose
// callbacks see offsets into their own region.
struct soc_region {
    board_run_state* state;
    uint32_t base;
};

class board_run_state {
public:
    board_run_state(const board_config& config, board_result& result) : config_(config), result_(result) {}

    void run();

private:
    // Set-up.
    void check_config() const;
    void place_image(const loaded_image& image);
    void open_engine();
    void add_hook(int type, void* callback, uint64_t begin, uint64_t end);
    void finish();

    // Engine callbacks.
    static void on_block(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void on_code(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void on_kernel_entry(uc_engine*, uint64_t address, uint32_t size, void* self);
    static void on_interrupt(uc_engine*, uint32_t code, void* self);
    static bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
    static void on_write(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
    static uint64_t on_uart_read(uc_engine*, uint64_t offset, unsigned size, void* self);
    static void on_uart_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* self);
    static uint64_t on_soc_read(uc_engine*, uint64_t offset, unsigned size, void* region);
    static void on_soc_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* region);

    void block(uint32_t address, uint32_t size);
    void code(uint32_t address);
    void kernel_entry(uint32_t address);
    void exception(uint32_t code);
    void uart_read(uint32_t offset, unsigned size, uint64_t& value);
    void uart_write(uint32_t offset, unsigned size, uint64_t value);
    uint32_t soc_value(uint32_t physical, unsigned size) const;
    void log_soc(uint32_t physical, unsigned size, bool write, uint32_t value);

    // Stops.
    void stop(outcome end, uint32_t pc);
    void fault(const std::string& what, uint32_t pc, uint32_t address);
    void set_config_from_boot_rom(uint32_t value);
    void access_fault(const std::string& what, uint32_t address, uint32_t size, bool write, uint32_t earlier);

    // Program state.
    std::optional<uint32_t> ram_physical(uint32_t address, uint32_t size) const;
    bool tlb_mapped(uint32_t address) const;
    uint32_t code_word(uint32_t address) const;
    uint32_t reg(int id) const;
    uint32_t effective_address(uint32_t word) const;  // base + offset of a load, store or cache
    uint32_t note_event(uint32_t address, bool write);
    std::optional<uint32_t> locate_access(uint32_t address, uint32_t size, bool write, uint32_t earlier) const;
    std::optional<uint32_t> locate_misaligned_access(bool write) const;
    std::optional<uint32_t> locate_tlb_mapped_access(bool write) const;
    uint32_t next_fetch() const;
    uint32_t event_pc(uint32_t address, uint32_t size, bool write, uint32_t earlier) const;
    void compare_memory();
    bool write_permitted(uint32_t physical, uint32_t size) const;

    const board_config& config_;
    board_result& result_;
    ram_buffer ram_;
    engine engine_;
    std::vector<uint8_t> compare_bytes_;
    uint32_t entry_ = 0;
    address_range kernel_image_;   // physical: what the image placed from kernel_entry_address on

    // Block in progress and the count up to and including it.
    uint64_t counted_ = 0;
    uint32_t block_start_ = 0;
    uint32_t block_size_ = 0;
    bool started_ = false;
    // The block starts again with new hooks: it is not a new arrival.
    bool restarting_ = false;
    // The last instruction of the block before this one (a jump's delay slot).
    std::optional<uint32_t> came_from_;
    // Device and watched RAM accesses of this run of the block, in order:
    // (physical address, write).
    std::vector<std::pair<uint32_t, bool>> block_events_;

    std::unordered_set<uint32_t> hooked_;
    // profile_blocks: runs per (address << 32 | size).
    std::unordered_map<uint64_t, uint64_t> profile_;
    bool handed_over_ = false;
    bool stopped_ = false;

    // UART transmitter: reads left that show it busy, and whether the
    // program has seen it empty since the last character.
    uint32_t busy_reads_ = config_.lsr_not_ready_reads;
    bool ready_seen_ = config_.lsr_not_ready_reads == 0;

    soc_region soc_below_uart_{this, soc_physical_begin};
    soc_region soc_above_uart_{this, uart_physical + uart_region_size};
};

// ---- set-up ---------------------------------------------------------------

void board_run_state::check_config() const
{
    if (config_.ram_size == 0 || config_.ram_size % page_size != 0 || config_.ram_size > ram_physical_limit)
        throw board_error("RAM size " + hex(config_.ram_size) +
                          " must be a non-zero multiple of 4 KiB no larger than 0x18000000");
    for (const address_range& range : config_.permitted_writes)
        if (range.end < range.begin)
            throw board_error("permitted write range " + hex(range.begin) + "-" + hex(range.end) + " ends before it begins");
}

// KSEG0 and KSEG1 fold to physical. kuseg is physical as it is while Status
// ERL is set, and TLB-mapped (with no entries) otherwise, as are KSEG2/3.
bool board_run_state::tlb_mapped(uint32_t address) const
{
    if (address >= 0xC0000000u)
        return true;
    return address < 0x80000000u && (reg(UC_MIPS_REG_CP0_STATUS) & status_erl) == 0;
}

// Where `size` bytes at a program address lie in RAM, if they do.
std::optional<uint32_t> board_run_state::ram_physical(uint32_t address, uint32_t size) const
{
    const uint32_t physical = fold_address(address);
    if (tlb_mapped(address) || physical >= config_.ram_size || size > config_.ram_size - physical)
        return std::nullopt;
    return physical;
}

// read_image has checked that every segment lies in RAM.
void board_run_state::place_image(const loaded_image& image)
{
    for (const image_segment& segment : image.segments) {
        uint8_t* const at = ram_.data + physical_extent(segment).begin;
        std::memcpy(at, image.file.data() + segment.file_offset, segment.file_size);
        std::memset(at + segment.file_size, 0, segment.memory_size - segment.file_size);
    }
}

void board_run_state::add_hook(int type, void* callback, uint64_t begin, uint64_t end)
{
    uc_hook hook;
    const uc_err err = uc_hook_add(engine_.uc, &hook, type, callback, this, begin, end);
    if (err != UC_ERR_OK)
        throw board_error(std::string("engine: cannot add a hook: ") + uc_strerror(err));
}

void board_run_state::open_engine()
{
    auto check = [](uc_err err, const char* what) {
        if (err != UC_ERR_OK)
            throw board_error(std::string("engine: ") + what + ": " + uc_strerror(err));
    };
    check(uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &engine_.uc), "open");
    uc_engine* uc = engine_.uc;
    check(uc_ctl_set_cpu_model(uc, UC_CPU_MIPS32_24KC), "select the 24Kc");
    check(uc_mem_map_ptr(uc, 0, config_.ram_size, UC_PROT_ALL, ram_.data), "map RAM");
    check(uc_mmio_map(uc, uart_physical, uart_region_size, on_uart_read, this, on_uart_write, this), "map the UART");
    if (config_.config)
        set_config_from_boot_rom(*config_.config);
    if (config_.soc_stubs) {
        check(uc_mmio_map(uc, soc_below_uart_.base, uart_physical - soc_below_uart_.base, on_soc_read,
                          &soc_below_uart_, on_soc_write, &soc_below_uart_), "map SoC stubs");
        check(uc_mmio_map(uc, soc_above_uart_.base, soc_physical_end - soc_above_uart_.base, on_soc_read,
                          &soc_above_uart_, on_soc_write, &soc_above_uart_), "map SoC stubs");
    }

    add_hook(UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), 1, 0);
    add_hook(UC_HOOK_CODE, reinterpret_cast<void*>(on_kernel_entry), kernel_entry_address, kernel_entry_address);
    add_hook(UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), 1, 0);
    add_hook(UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), 1, 0);
    if (!config_.permitted_writes.empty())
        add_hook(UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_write), 1, 0);

    for (int i = 0; i < 4; ++i) {
        uint32_t value = config_.args[i];
        check(uc_reg_write(uc, arg_regs[i], &value), "set an argument register");
    }
    if (config_.status) {
        uint32_t status = *config_.status;
        check(uc_reg_write(uc, UC_MIPS_REG_CP0_STATUS, &status), "set Status");
    }
}

// The firmware's part of the processor state that the engine cannot set
// directly: a few instructions at the reset vector, run before any hook is
// added (so they are neither counted nor observed), after which the boot
// ROM page is gone again and t0 is as the firmware found it.
void board_run_state::set_config_from_boot_rom(uint32_t value)
{
    const std::array<uint32_t, 4> code{
        0x3C080000u | (value >> 16),     // lui   t0, %hi(value)
        0x35080000u | (value & 0xFFFF),  // ori   t0, t0, %lo(value)
        0x40888000u,                     // mtc0  t0, Config
        0x000000C0u,                     // ehb
    };
    uint8_t bytes[code.size() * 4];
    for (size_t i = 0; i < code.size(); ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<uint8_t>(code[i] >> (24 - 8 * b));
    uc_engine* uc = engine_.uc;
    auto check = [](uc_err err, const char* what) {
        if (err != UC_ERR_OK)
            throw board_error(std::string("engine: boot ROM: ") + what + ": " + uc_strerror(err));
    };
    check(uc_mem_map(uc, boot_rom_physical, page_size, UC_PROT_READ | UC_PROT_EXEC), "map");
    check(uc_mem_write(uc, boot_rom_physical, bytes, sizeof bytes), "write");
    check(uc_emu_start(uc, boot_rom_address, boot_rom_address + sizeof bytes, 0, 0), "run");
    check(uc_mem_unmap(uc, boot_rom_physical, page_size), "unmap");
    uint32_t zero = 0;
    check(uc_reg_write(uc, UC_MIPS_REG_T0, &zero), "restore t0");
}

void board_run_state::run()
{
    check_config();
    const loaded_image image = read_image(config_);
    if (!config_.compare_path.empty()) {
        const uint32_t start = fold_address(kernel_entry_address);
        const uint32_t available = config_.ram_size - std::min(config_.ram_size, start);
        compare_bytes_ = read_file(config_.compare_path, available,
                                   "the " + hex(available) + " bytes of RAM from " + hex(kernel_entry_address));
        result_.compare = compare_state::not_reached;
    }
    entry_ = config_.entry.value_or(image.entry);
    kernel_image_ = extent_from(image, kernel_entry_address);

    ram_.data = static_cast<uint8_t*>(std::aligned_alloc(page_size, config_.ram_size));
    if (ram_.data == nullptr)
        throw board_error("cannot allocate " + std::to_string(config_.ram_size) + " bytes of RAM");
    std::memset(ram_.data, config_.ram_fill, config_.ram_size);
    place_image(image);
    open_engine();

    // The engine stops at `until` only at the start of a block; no block
    // starts at an odd address, so this never triggers.
    const uc_err err = uc_emu_start(engine_.uc, entry_, 0xFFFFFFFFu, 0, 0);
    if (!stopped_) {
        uint32_t pc = 0;
        uc_reg_read(engine_.uc, UC_MIPS_REG_PC, &pc);
        fault(err == UC_ERR_OK ? "the engine stopped on its own" : std::string("engine: ") + uc_strerror(err),
              pc, 0);
    }
    finish();
}

void board_run_state::finish()
{
    for (int i = 0; i < 4; ++i)
        result_.args[i] = reg(arg_regs[i]);
    result_.status = reg(UC_MIPS_REG_CP0_STATUS);
    result_.cache = summarize_cache_ops(result_.cache_ops);
    result_.ram_size = config_.ram_size;
    result_.ram.assign(ram_.data, ram_.data + config_.ram_size);
    for (const auto& [key, executions] : profile_)
        if (executions != 0)
            result_.profile.push_back({static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key) / 4, executions});
    std::sort(result_.profile.begin(), result_.profile.end(), [](const block_count& a, const block_count& b) {
        return a.address != b.address ? a.address < b.address : a.instructions < b.instructions;
    });
}

// ---- program state ----------------------------------------------------------

uint32_t board_run_state::code_word(uint32_t address) const
{
    const std::optional<uint32_t> physical = ram_physical(address, 4);
    return physical ? big_endian_word(ram_.data + *physical) : 0;
}

uint32_t board_run_state::effective_address(uint32_t word) const
{
    const uint32_t base = rs_field(word) == 0 ? 0 : reg(UC_MIPS_REG_0 + static_cast<int>(rs_field(word)));
    return base + static_cast<uint32_t>(simm16(word));
}

uint32_t board_run_state::reg(int id) const
{
    uint32_t value = 0;
    uc_reg_read(engine_.uc, id, &value);
    return value;
}

// The engine keeps the registers current before every access that may fault
// or call out, so at a bus event they hold the values the instruction behind
// it used. Its candidates are the loads and stores of the running block
// whose effective address, computed now, is the event's; `earlier` events of
// this run of the block at the same address and direction came from the
// candidates before it.
std::optional<uint32_t> board_run_state::locate_access(uint32_t address, uint32_t size, bool write,
                                                       uint32_t earlier) const
{
    std::optional<uint32_t> found;
    for (uint32_t offset = 0; offset < block_size_; offset += 4) {
        const uint32_t pc = block_start_ + offset;
        const uint32_t word = code_word(pc);
        const std::optional<memory_access_form> form = memory_access(word);
        if (!form || form->write != write)
            continue;
        const uint32_t target = fold_address(effective_address(word));
        const bool same = form->unaligned_ok ? (target & ~3u) == (fold_address(address) & ~3u)
                                             : target == fold_address(address) && form->size == size;
        if (!same)
            continue;
        found = pc;
        if (earlier-- == 0)
            break;
    }
    return found;
}

// A misaligned access always raises the exception: the first one is it.
std::optional<uint32_t> board_run_state::locate_misaligned_access(bool write) const
{
    for (uint32_t offset = 0; offset < block_size_; offset += 4) {
        const uint32_t pc = block_start_ + offset;
        const uint32_t word = code_word(pc);
        const std::optional<memory_access_form> form = memory_access(word);
        if (form && form->write == write && !form->unaligned_ok && effective_address(word) % form->size != 0)
            return pc;
    }
    return std::nullopt;
}

uint32_t board_run_state::note_event(uint32_t address, bool write)
{
    const uint32_t physical = fold_address(address);
    uint32_t earlier = 0;
    for (const auto& event : block_events_)
        if (event.first == physical && event.second == write)
            ++earlier;
    block_events_.push_back({physical, write});
    return earlier;
}

// A TLB-mapped address always misses: the first access there is it.
std::optional<uint32_t> board_run_state::locate_tlb_mapped_access(bool write) const
{
    for (uint32_t offset = 0; offset < block_size_; offset += 4) {
        const uint32_t pc = block_start_ + offset;
        const uint32_t word = code_word(pc);
        const std::optional<memory_access_form> form = memory_access(word);
        if (form && form->write == write && tlb_mapped(effective_address(word)))
            return pc;
    }
    return std::nullopt;
}

// Where the program went to fetch after the running block: the entry before
// any block has run, else the target of the jump whose delay slot ends the
// block, or the address after the block.
uint32_t board_run_state::next_fetch() const
{
    if (!started_)
        return entry_;
    const uint32_t end = block_start_ + block_size_;
    const uint32_t jump_pc = end - 8;
    const uint32_t word = code_word(jump_pc);
    if (is_jump(word))
        return jump_target(word, jump_pc);
    if (is_jump_register(word))
        return reg(UC_MIPS_REG_0 + static_cast<int>(rs_field(word)));
    return end;
}

uint32_t board_run_state::event_pc(uint32_t address, uint32_t size, bool write, uint32_t earlier) const
{
    return locate_access(address, size, write, earlier).value_or(block_start_);
}

// ---- stops ----------------------------------------------------------------

void board_run_state::stop(outcome end, uint32_t pc)
{
    if (stopped_)
        return;
    stopped_ = true;
    result_.end = end;
    result_.pc = pc;
    result_.instructions = counted_;
    if (pc >= block_start_ && pc - block_start_ < block_size_)
        result_.instructions = counted_ - block_size_ / 4 + (pc - block_start_) / 4;
    uc_emu_stop(engine_.uc);
}

void board_run_state::fault(const std::string& what, uint32_t pc, uint32_t address)
{
    if (stopped_)
        return;
    result_.fault = what;
    result_.fault_address = address;
    stop(outcome::fault, pc);
}

void board_run_state::access_fault(const std::string& what, uint32_t address, uint32_t size, bool write,
                                   uint32_t earlier)
{
    if (stopped_)
        return;
    const std::optional<uint32_t> pc = locate_access(address, size, write, earlier);
    std::string text = what;
    if (!pc)
        text += " (in the block at " + hex(block_start_) + ")";
    fault(text, pc.value_or(block_start_), address);
}

// ---- callbacks --------------------------------------------------------------

void board_run_state::on_block(uc_engine*, uint64_t address, uint32_t size, void* self)
{
    static_cast<board_run_state*>(self)->block(static_cast<uint32_t>(address), size);
}

void board_run_state::block(uint32_t address, uint32_t size)
{
    if (stopped_)
        return;
    if (restarting_)
        restarting_ = false;
    else if (started_)
        came_from_ = block_start_ + block_size_ - 4;
    started_ = true;
    const uint32_t count = size / 4;
    if (counted_ + count > config_.instruction_limit) {
        block_start_ = address;
        block_size_ = 0;
        stop(outcome::limit, address);
        return;
    }
    counted_ += count;
    block_start_ = address;
    block_size_ = size;
    block_events_.clear();
    if (config_.profile_blocks)
        ++profile_[uint64_t{address} << 32 | size];
    const std::optional<uint32_t> physical = ram_physical(address, size);
    if (!physical)
        return;

    // This scan runs at every block start: keep it to one pass over the words.
    const uint8_t* words = ram_.data + *physical;
    bool added = false;
    for (uint32_t offset = 0; offset < size; offset += 4) {
        const uint32_t word = big_endian_word(words + offset);
        const uint32_t op = opcode(word);
        if (word == nop_word || (op != 0x2F && op != 0x00 && op != 0x02 && op != 0x04))
            continue;
        const uint32_t pc = address + offset;
        const bool interesting = is_cache(word) || is_sync(word) ||
                                 (branches_to_itself(word, pc) && code_word(pc + 4) == nop_word);
        if (!interesting || hooked_.contains(pc))
            continue;
        uc_hook hook;
        if (uc_hook_add(engine_.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, pc, pc) != UC_ERR_OK) {
            fault("engine: cannot add a code hook", address, 0);
            return;
        }
        hooked_.insert(pc);
        added = true;
    }
    if (!added)
        return;
    uc_ctl_remove_cache(engine_.uc, address, address + size);
    if (size == 4) {
        // A one-instruction block may be a delay slot (the engine ends a block
        // at a page end even between a branch and its slot), and re-entering
        // there would lose the branch. Its instruction has not run yet and the
        // registers are its own: observe it now; the hook takes the later runs.
        code(address);
        return;
    }
    // A longer block does not start in a delay slot. Writing the PC ends it
    // before its first instruction; the engine carries on at the same address
    // with a fresh translation that has the new hooks.
    counted_ -= count;
    if (config_.profile_blocks)
        --profile_[uint64_t{address} << 32 | size];
    uint32_t pc = address;
    restarting_ = true;
    uc_reg_write(engine_.uc, UC_MIPS_REG_PC, &pc);
}

void board_run_state::on_code(uc_engine*, uint64_t address, uint32_t, void* self)
{
    static_cast<board_run_state*>(self)->code(static_cast<uint32_t>(address));
}

void board_run_state::code(uint32_t pc)
{
    if (stopped_)
        return;
    const uint32_t word = code_word(pc);
    if (branches_to_itself(word, pc) && code_word(pc + 4) == nop_word) {
        stop(outcome::halt, pc);
        return;
    }
    if (handed_over_)
        return;
    if (is_cache(word)) {
        // A loader maintains each line of RAM a few times at most; far more
        // operations than that is a runaway loop, stopped before the record
        // outgrows the host's memory.
        if (result_.cache_ops.size() >= max_cache_ops_per_ram_line * (config_.ram_size / 32)) {
            fault("more cache operations than " + std::to_string(max_cache_ops_per_ram_line) +
                      " for every line of RAM: a runaway cache loop",
                  pc, effective_address(word));
            return;
        }
        result_.cache_ops.push_back({rt_field(word), effective_address(word), pc});
    } else if (is_sync(word)) {
        result_.syncs.push_back({pc, result_.cache_ops.size()});
    }
}

void board_run_state::on_kernel_entry(uc_engine*, uint64_t address, uint32_t, void* self)
{
    static_cast<board_run_state*>(self)->kernel_entry(static_cast<uint32_t>(address));
}

void board_run_state::kernel_entry(uint32_t pc)
{
    if (stopped_ || handed_over_)
        return;
    // Only a jump from outside what the image placed at the kernel address
    // hands over: entering there, or a program loaded there branching back
    // to its own start, does not.
    const std::optional<uint32_t> from = pc == block_start_ ? came_from_ : std::optional<uint32_t>(pc - 4);
    if (!from)
        return;
    const uint32_t physical = fold_address(*from);
    if (physical >= kernel_image_.begin && physical < kernel_image_.end)
        return;
    handed_over_ = true;
    result_.kernel_entered = true;
    compare_memory();
    if (!config_.run_kernel)
        stop(outcome::kernel, pc);
}

void board_run_state::compare_memory()
{
    if (result_.compare != compare_state::not_reached)
        return;
    // run() has checked that the file fits in RAM from the kernel address.
    const auto mismatch =
        std::mismatch(compare_bytes_.begin(), compare_bytes_.end(), ram_.data + fold_address(kernel_entry_address));
    const size_t first = static_cast<size_t>(mismatch.first - compare_bytes_.begin());
    if (first == compare_bytes_.size()) {
        result_.compare = compare_state::equal;
    } else {
        result_.compare = compare_state::differs;
        result_.compare_first_difference = static_cast<uint32_t>(first);
    }
}

void board_run_state::on_interrupt(uc_engine*, uint32_t code, void* self)
{
    static_cast<board_run_state*>(self)->exception(code);
}

void board_run_state::exception(uint32_t code)
{
    if (stopped_)
        return;
    const bool address_error = code == 12 || code == 13;
    const bool tlb_miss = code == 26 || code == 27;
    const bool store = code == 13 || code == 27;
    std::optional<uint32_t> pc;
    if (address_error)
        pc = locate_misaligned_access(store);
    else if (tlb_miss)
        pc = locate_tlb_mapped_access(store);
    else if (ends_block(code) && block_size_ >= 4)
        pc = block_start_ + block_size_ - 4;

    if ((address_error || tlb_miss) && pc) {
        const uint32_t address = effective_address(code_word(*pc));
        fault(exception_name(code) + (store ? " to " : " from ") + hex(address), *pc, address);
    } else if ((address_error || tlb_miss) && !store) {
        // No load of the block raised it: fetching the next instruction did.
        const uint32_t target = next_fetch();
        fault(std::string(address_error ? "address error" : "TLB miss") + " on instruction fetch from " + hex(target),
              target, target);
    } else {
        fault(exception_name(code) + (pc ? "" : " (in the block at " + hex(block_start_) + ")"),
              pc.value_or(block_start_), 0);
    }
}

bool board_run_state::on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* self)
{
    auto* s = static_cast<board_run_state*>(self);
    const uint32_t a = static_cast<uint32_t>(address);
    const uint32_t physical = fold_address(a);
    const bool soc = a >= 0x80000000u && a < 0xC0000000u && physical >= soc_physical_begin;
    std::string where = soc ? "SoC register space" : "unmapped address";
    switch (type) {
    case UC_MEM_FETCH_UNMAPPED:
        s->fault("instruction fetch from " + where + " " + hex(a), a, a);
        break;
    case UC_MEM_WRITE_UNMAPPED:
        s->access_fault(std::to_string(size) + "-byte store to " + where + " " + hex(a), a,
                        static_cast<uint32_t>(size), true, s->note_event(a, true));
        break;
    default:
        s->access_fault(std::to_string(size) + "-byte load from " + where + " " + hex(a), a,
                        static_cast<uint32_t>(size), false, s->note_event(a, false));
        break;
    }
    return false;
}

bool board_run_state::write_permitted(uint32_t physical, uint32_t size) const
{
    for (const address_range& range : config_.permitted_writes) {
        const uint32_t begin = fold_address(range.begin);
        const uint32_t end = begin + (range.end - range.begin);
        if (physical >= begin && physical + size <= end)
            return true;
    }
    return false;
}

void board_run_state::on_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* self)
{
    auto* s = static_cast<board_run_state*>(self);
    const uint32_t a = static_cast<uint32_t>(address);
    const uint32_t n = static_cast<uint32_t>(size);
    if (s->stopped_ || s->handed_over_ || !s->ram_physical(a, n))
        return;
    const uint32_t earlier = s->note_event(a, true);
    if (s->write_permitted(fold_address(a), n))
        return;
    ++s->result_.stray_write_count;
    if (s->result_.stray_writes.size() < board_result::max_logged)
        s->result_.stray_writes.push_back({s->event_pc(a, n, true, earlier), a, n});
}

uint64_t board_run_state::on_uart_read(uc_engine*, uint64_t offset, unsigned size, void* self)
{
    uint64_t value = 0;
    static_cast<board_run_state*>(self)->uart_read(static_cast<uint32_t>(offset), size, value);
    return value;
}

void board_run_state::uart_read(uint32_t offset, unsigned size, uint64_t& value)
{
    if (stopped_)
        return;
    const uint32_t address = uart_physical + offset;
    const uint32_t earlier = note_event(address, false);
    if (offset != uart_lsr_offset) {
        access_fault(std::to_string(size) + "-byte load from UART register " + hex(offset), address, size, false,
                     earlier);
        return;
    }
    if (size != 4) {
        access_fault(std::to_string(size) + "-byte load from the UART line status register", address, size, false,
                     earlier);
        return;
    }
    if (busy_reads_ > 0) {
        --busy_reads_;
        value = lsr_busy;
        return;
    }
    ready_seen_ = true;
    value = lsr_idle;
}

void board_run_state::on_uart_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* self)
{
    static_cast<board_run_state*>(self)->uart_write(static_cast<uint32_t>(offset), size, value);
}

void board_run_state::uart_write(uint32_t offset, unsigned size, uint64_t value)
{
    if (stopped_)
        return;
    const uint32_t address = uart_physical + offset;
    const uint32_t earlier = note_event(address, true);
    if (offset != uart_thr_offset) {
        access_fault(std::to_string(size) + "-byte store to UART register " + hex(offset), address, size, true,
                     earlier);
        return;
    }
    if (size != 4) {
        access_fault(std::to_string(size) + "-byte store to the UART transmit holding register", address, size, true,
                     earlier);
        return;
    }
    if (!ready_seen_) {
        access_fault("store to the UART transmit holding register before the line status register showed it empty",
                     address, size, true, earlier);
        return;
    }
    result_.console.push_back(static_cast<char>(value & 0xFF));
    busy_reads_ = config_.lsr_not_ready_reads;
    ready_seen_ = config_.lsr_not_ready_reads == 0;
    if (handed_over_ && !config_.stop_text.empty() && result_.console.ends_with(config_.stop_text)) {
        result_.stop_text_seen = true;
        stop(outcome::kernel, event_pc(address, size, true, earlier));
    }
}

uint32_t board_run_state::soc_value(uint32_t physical, unsigned size) const
{
    const uint32_t word_address = physical & ~3u;
    uint32_t word = 0;
    for (const soc_register& r : config_.soc_values)
        if (fold_address(r.address) == word_address)
            word = r.value;
    const uint32_t byte = physical & 3u;
    if (size >= 4)
        return word;
    const uint32_t shift = 8 * (4 - byte - size);
    return (word >> shift) & ((1u << (8 * size)) - 1);
}

void board_run_state::log_soc(uint32_t physical, unsigned size, bool write, uint32_t value)
{
    const uint32_t earlier = note_event(physical, write);
    if (result_.soc_accesses.size() < board_result::max_logged)
        result_.soc_accesses.push_back({event_pc(physical, size, write, earlier), physical, size, write, value});
}

uint64_t board_run_state::on_soc_read(uc_engine*, uint64_t offset, unsigned size, void* region)
{
    auto* r = static_cast<soc_region*>(region);
    board_run_state* s = r->state;
    if (s->stopped_)
        return 0;
    const uint32_t physical = r->base + static_cast<uint32_t>(offset);
    const uint32_t value = s->soc_value(physical, size);
    s->log_soc(physical, size, false, value);
    return value;
}

void board_run_state::on_soc_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* region)
{
    auto* r = static_cast<soc_region*>(region);
    if (r->state->stopped_)
        return;
    r->state->log_soc(r->base + static_cast<uint32_t>(offset), size, true, static_cast<uint32_t>(value));
}

}  // namespace

const char* outcome_name(outcome o)
{
    switch (o) {
    case outcome::kernel: return "kernel";
    case outcome::halt: return "halt";
    case outcome::fault: return "fault";
    case outcome::limit: return "limit";
    }
    return "fault";
}

board_result board_run(const board_config& config)
{
    board_result result;
    board_run_state(config, result).run();
    return result;
}

}  // namespace board
