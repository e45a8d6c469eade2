// Runs and stops of the board: console, UART pacing, halts, faults, the
// instruction count and budget, boot arguments and Status, the kernel stop
// and the SoC stubs.
//
// Engine limits these tests rely on the board to cover: Unicorn runs `cache`
// and `sync` as no-ops, reports no PC for exceptions, and a run is never
// resumed after a stop (one engine per run).
#include <gtest/gtest.h>

#include <fstream>

#include "program_files.h"

using board::board_config;
using board::board_result;
using board::outcome;

namespace {

// The size of this text, 35 bytes, also scales the instruction count expected by the pacing test
// below, so print.elf and this string have to change together.
const std::string print_text = "Hello from the board\n\rsecond line\n\r";

board_result boot(board_config config)
{
    return board::board_run(config);
}

// The file name goes through program_config, so a run started this way uses that function's
// settings unchanged.
board_result boot(const std::string& file) { return boot(program_config(file)); }

// a0 is how one program holds several cases: halts.elf takes it as the form of loop to run,
// faults.elf as the case number and count.elf as the number of passes.
board_config with_a0(const std::string& file, uint32_t a0)
{
    board_config config = program_config(file);
    config.args[0] = a0;
    return config;
}

// No entry is set here. A flat image is then entered at its load address, which the "misaligned
// load address" row relies on when it expects the first fetch to fault at 0x80060001.
board_config flat_at(const std::string& file, uint32_t load_address)
{
    board_config config = program_config(file);
    config.load_address = load_address;
    return config;
}

// A macro, so that a failure is reported at the line of the test that used it. It ends in an open
// stream without a semicolon, which lets a caller append `<< c.what`. `result` is named three
// times, so pass a variable: a boot() call here would run the board again while the failure
// message is built.
#define EXPECT_OUTCOME(result, expected) \
    EXPECT_EQ((result).end, (expected)) << "outcome " << board::outcome_name((result).end) << ": " << (result).fault

}  // namespace

TEST(BoardConsole, RecordsBytesAsStoredWithTheirOwnCarriageReturns)
{
    const board_result r = boot("print.elf");
    EXPECT_OUTCOME(r, outcome::halt);
    // Compared byte for byte: the program stores \n and \r itself, so a carriage return added or
    // dropped by the console would fail here.
    EXPECT_EQ(r.console, print_text);
}

// Each not-ready read costs the program one more pass of its four-instruction
// poll loop, per character: the board shows THRE clear exactly that often and
// the program's waits show in the count.
TEST(BoardConsole, LineStatusShowsBusyForTheChosenReadsBeforeEachCharacter)
{
    // The baseline run leaves lsr_not_ready_reads as program_config sets it, so the difference to
    // it is the cost of the added waits alone.
    const uint64_t baseline = boot("print.elf").instructions;
    for (uint32_t busy : {1u, 7u}) {
        board_config config = program_config("print.elf");
        config.lsr_not_ready_reads = busy;
        const board_result r = boot(config);
        EXPECT_OUTCOME(r, outcome::halt);
        EXPECT_EQ(r.console, print_text) << busy;
        // With 35 characters, one busy read per character adds 4 * 1 * 35 = 140 instructions and
        // seven add 980. An exact match also shows that the busy count starts afresh after each
        // character; a delay applied just once would add 4 or 28.
        EXPECT_EQ(r.instructions, baseline + 4ull * busy * print_text.size()) << busy;
    }
}

TEST(BoardConsole, StoreBeforeTheTransmitterShowsEmptyIsAFaultWhenItIsSlow)
{
    struct row {
        uint32_t busy;
        outcome expected;
        const char* console;
    };
    // The first store gets through in all three rows, so the console begins with "o". With one or
    // more busy reads the transmitter does not yet show empty at `second_store`: the run stops
    // there and "k" is not recorded.
    for (const row& c : {row{0, outcome::halt, "ok"}, row{1, outcome::fault, "o"}, row{5, outcome::fault, "o"}}) {
        board_config config = program_config("impatient.elf");
        config.lsr_not_ready_reads = c.busy;
        const board_result r = boot(config);
        EXPECT_OUTCOME(r, c.expected);
        EXPECT_EQ(r.console, c.console) << c.busy;
        if (c.expected == outcome::fault) {
            EXPECT_EQ(r.pc, program_symbol("impatient.elf", "second_store"));
            EXPECT_NE(r.fault.find("before the line status register showed it empty"), std::string::npos) << r.fault;
        }
    }
}

// Form 4 is form 0 at the kuseg alias of its address, which is RAM while
// Status ERL is set, as it is from reset.
TEST(BoardStops, EachBranchToItselfWithANopIsAHalt)
{
    // Form 3 is left out because its delay slot does work, which makes it a running loop and not a
    // halt; the next test covers it.
    for (const uint32_t form : {0u, 1u, 2u, 4u}) {
        const board_result r = boot(with_a0("halts.elf", form));
        EXPECT_OUTCOME(r, outcome::halt);
        const uint32_t label = program_symbol("halts.elf", "halt_" + std::to_string(form));
        // The mask drops the three segment bits, which turns a KSEG0 address into its kuseg alias:
        // a label at 0x80060040 would be reported as 0x00060040. The symbol table knows just the
        // linked address, so the expectation has to be converted.
        EXPECT_EQ(r.pc, form == 4 ? label & 0x1FFFFFFFu : label) << form;
    }
}

TEST(BoardStops, ALoopWhoseDelaySlotWorksIsNoHaltAndSpendsTheBudget)
{
    board_config config = with_a0("halts.elf", 3);
    // An odd limit against a block of two instructions, so the budget need not run out exactly at
    // a block boundary. The checks below accept 9999 to 10001 instructions.
    config.instruction_limit = 10001;
    const board_result r = boot(config);
    EXPECT_OUTCOME(r, outcome::limit);
    EXPECT_LE(r.instructions, config.instruction_limit);
    EXPECT_GE(r.instructions, config.instruction_limit - 2);  // the loop's block is two instructions
    // The stop falls at the start of a block, so the program counter is the loop's label and not
    // its delay slot.
    EXPECT_EQ(r.pc, program_symbol("halts.elf", "spin"));
}

TEST(BoardStops, CountsEveryInstructionOfALoopOfKnownLength)
{
    for (uint32_t passes : {1u, 2u, 1000u, 65536u}) {
        const board_result r = boot(with_a0("count.elf", passes));
        EXPECT_OUTCOME(r, outcome::halt);
        // One set-up instruction and three for each pass: 4 for one pass, 196609 for 65536. The
        // sum leaves no room for the branch that halts, so a board that counted the halt loop
        // would fail here.
        EXPECT_EQ(r.instructions, 1 + 3ull * passes) << passes;
    }
}

TEST(BoardStops, StopsWithinTheBudgetAtABlockStart)
{
    board_config config = with_a0("count.elf", 1000);
    // The budget is 32. The first block takes 4 instructions and nine more of 3 bring the count to
    // 31; another block would make 34, so the run has to end one short of its budget.
    config.instruction_limit = 1 + 3 * 10 + 1;
    const board_result r = boot(config);
    EXPECT_OUTCOME(r, outcome::limit);
    EXPECT_EQ(r.instructions, 1 + 3 * 10u);
    // a0 still holds the number of passes asked for, which shows that the argument registers are
    // read back after a budget stop as well.
    EXPECT_EQ(r.args[0], 1000u);
}

// Case n of faults.elf runs 3 (n + 1) dispatch instructions and 2 of set-up,
// then `setup` more before the faulting one, which is not counted.
TEST(BoardFaults, EachForbiddenAccessOrExceptionStopsAtItsInstruction)
{
    struct row {
        uint32_t case_number;
        const char* text;
        uint32_t address;
        uint32_t setup;
        // Left empty, Status stays as it is after reset, with ERL set. The two TLB rows need it
        // clear, since a low address would otherwise reach RAM.
        std::optional<uint32_t> status = std::nullopt;
    };
    constexpr uint32_t erl_clear = 0x10400000;  // CU0 and BEV: kuseg is TLB-mapped
    // Cases 12, 17 and 18 are missing because they fault on the instruction fetch, which the next
    // test covers. UART rows expect the address without its segment bits (0x18020003), while the
    // unmapped, SoC and address error rows expect it with them (0xb8060090). Faults that concern
    // no data address, such as the breakpoint, report 0.
    const row rows[] = {
        {0, "1-byte store to UART register 0x00000003", 0x18020003, 0},
        {1, "2-byte store to UART register 0x00000002", 0x18020002, 0},
        {2, "4-byte load from UART register 0x00000000", 0x18020000, 0},
        {3, "4-byte store to UART register 0x00000014", 0x18020014, 0},
        {4, "1-byte load from UART register 0x00000017", 0x18020017, 0},
        {5, "4-byte load from UART register 0x00000004", 0x18020004, 0},
        {6, "4-byte load from unmapped address 0x88000010", 0x88000010, 1},
        {7, "4-byte store to unmapped address 0xa8000020", 0xa8000020, 1},
        {8, "4-byte load from SoC register space 0xb8060090", 0xb8060090, 1},
        {9, "address error on load from 0x80100002", 0x80100002, 1},
        {10, "address error on store to 0x80100001", 0x80100001, 1},
        {11, "reserved instruction", 0, 0},
        {13, "1-byte store to the UART transmit holding register", 0x18020000, 3},  // la, jr
        {14, "breakpoint", 0, 0},
        {15, "TLB miss on store to 0x00100010", 0x00100010, 1, erl_clear},
        {16, "TLB miss on load from 0x00100020", 0x00100020, 1, erl_clear},
    };
    for (const row& c : rows) {
        board_config config = with_a0("faults.elf", c.case_number);
        config.status = c.status;
        const board_result r = boot(config);
        EXPECT_OUTCOME(r, outcome::fault);
        EXPECT_NE(r.fault.find(c.text), std::string::npos) << c.case_number << ": " << r.fault;
        EXPECT_EQ(r.pc, program_symbol("faults.elf", "fault_" + std::to_string(c.case_number))) << c.case_number;
        EXPECT_EQ(r.fault_address, c.address) << c.case_number;
        // Case 8 gives 3 * 9 + 2 + 1 = 30 and case 13 gives 3 * 14 + 2 + 3 = 47. A change to the
        // dispatch code of faults.elf shifts these numbers for the whole table.
        EXPECT_EQ(r.instructions, 3 * (c.case_number + 1) + 2 + c.setup) << c.case_number;
        // Several rows store to UART registers, case 13 to the transmit holding register itself; a
        // refused store must not leave a character behind.
        EXPECT_EQ(r.console, "") << c.case_number;
    }
}

// An instruction fetch that faults stops at the address fetched from, the
// program's first one included; the instructions before it all ran (as in
// the table above, plus each case's own up to its jump's delay slot).
TEST(BoardFaults, FetchThatFaultsStopsAtTheTarget)
{
    struct row {
        const char* what;
        board_config config;
        uint32_t target;
        const char* text;
        uint64_t instructions;
    };
    auto faults_case = [](uint32_t n) { return with_a0("faults.elf", n); };
    // The same program and form that halt in BoardStops: with ERL clear, the kuseg address it
    // jumps to needs a TLB entry, and the jump faults instead of reaching RAM.
    auto kuseg_halt_without_erl = [] {
        board_config c = with_a0("halts.elf", 4);
        c.status = 0x10400000;
        return c;
    };
    // Replaces the entry point that the ELF header names, so that the very first fetch can be made
    // to fault.
    auto entered_at = [](uint32_t entry) {
        board_config c = program_config("print.elf");
        c.entry = entry;
        return c;
    };
    // Case 12 runs 3 * 13 + 2 + 3 = 44 instructions before its fetch fails, case 17 runs 60 and
    // case 18 runs 62. The two misaligned starts expect 0, since nothing ran at all.
    const row rows[] = {
        {"jump to nothing", faults_case(12), 0x90000000, "instruction fetch from unmapped address 0x90000000", 3 * 13 + 2 + 3},
        {"misaligned jump", faults_case(17), 0x80100002, "address error on instruction fetch from 0x80100002", 3 * 18 + 2 + 4},
        {"jump to KSEG2", faults_case(18), 0xc0000000, "TLB miss on instruction fetch from 0xc0000000", 3 * 19 + 2 + 3},
        {"jump to kuseg without ERL", kuseg_halt_without_erl(), program_symbol("halts.elf", "halt_4") & 0x1FFFFFFFu,
         "TLB miss on instruction fetch", 3 * 5 + 7},
        {"misaligned entry", entered_at(0x80060002), 0x80060002, "address error on instruction fetch from 0x80060002", 0},
        {"misaligned load address", flat_at("print.bin", 0x80060001), 0x80060001,
         "address error on instruction fetch from 0x80060001", 0},
    };
    for (const row& c : rows) {
        const board_result r = boot(c.config);
        EXPECT_OUTCOME(r, outcome::fault);
        // Both fields name the target. The address of the jump is not reported, because the jump
        // and its delay slot had already completed.
        EXPECT_EQ(r.pc, c.target) << c.what;
        EXPECT_EQ(r.fault_address, c.target) << c.what;
        EXPECT_NE(r.fault.find(c.text), std::string::npos) << c.what << ": " << r.fault;
        EXPECT_EQ(r.instructions, c.instructions) << c.what;
    }
}

TEST(BoardArguments, EntersWithTheArgumentsAndReportsThemAtTheStop)
{
    board_config config = program_config("args.elf");
    config.args = {1, 0x80000000u, 0x12345678u, 0xdeadbeefu};
    const board_result r = boot(config);
    EXPECT_OUTCOME(r, outcome::halt);
    // args.elf stores its four arguments here before it changes them, so memory shows what the
    // program was entered with.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.read_word(0x80100000u + 4 * i), config.args[i]) << i;
    // The registers must be those of the stop, not of the entry: a0 went from 1 to 2, a1 from
    // 0x80000000 to 0x7fffffff, a2 was shifted left by four bits, and a3 was left alone.
    const std::array<uint32_t, 4> out{2, 0x7fffffffu, 0x23456780u, 0xdeadbeefu};
    EXPECT_EQ(r.args, out);
}

TEST(BoardArguments, StatusIsSetAtEntryAndReadAtTheStop)
{
    struct row {
        std::optional<uint32_t> initial;
        uint32_t seen;
    };
    // Without a setting the CPU starts as from reset: BEV and ERL set.
    for (const row& c : {row{std::nullopt, 0x00400004u}, row{0x10000004u, 0x10000004u}, row{0x1000ff01u, 0x1000ff01u}}) {
        board_config config = program_config("args.elf");
        config.status = c.initial;
        const board_result r = boot(config);
        EXPECT_OUTCOME(r, outcome::halt);
        EXPECT_EQ(r.read_word(0x80100010u), c.seen);
        // The program writes Status itself before it halts, so the final value is the same for all
        // three starting values. The value it was entered with is seen only in the word it stored.
        EXPECT_EQ(r.status, 0x1000ff00u);
    }
}

// Config is set by the boot ROM before the image runs; the ROM's
// instructions are not counted and leave no trace but Config itself.
TEST(BoardArguments, ConfigIsSetAtEntryByTheBootRom)
{
    const board_result reset = boot("config.elf");
    EXPECT_OUTCOME(reset, outcome::halt);
    EXPECT_EQ(reset.args[0], 0x80008482u);  // K0 = 2: KSEG0 uncached
    // K0 = 2 gives the reset value again, so setting it explicitly must match the run without a
    // setting; K0 = 7 gives 0x80008487 and shows that the field really changes.
    for (const uint32_t k0 : {2u, 7u}) {
        board_config config = program_config("config.elf");
        config.config = 0x80008480u | k0;
        const board_result r = boot(config);
        EXPECT_OUTCOME(r, outcome::halt);
        EXPECT_EQ(r.args[0], 0x80008480u | k0);
        EXPECT_EQ(r.instructions, reset.instructions);
    }
}

TEST(BoardKernel, StopsWhenTheProgramJumpsToTheKernelAddress)
{
    board_config config = program_config("kernel.elf");
    config.args = {0x11, 0x22, 0x33, 0x44};
    const board_result r = boot(config);
    EXPECT_OUTCOME(r, outcome::kernel);
    EXPECT_TRUE(r.kernel_entered);
    EXPECT_EQ(r.pc, board::kernel_entry_address);
    EXPECT_EQ(r.console, "L");
    EXPECT_EQ(r.args, config.args);
    ASSERT_EQ(r.syncs.size(), 1u);
    // cache_ops_before is the number of cache operations recorded ahead of the sync. Being equal
    // to the total, it shows that none came after it, an order the emulated CPU would not enforce
    // because both instructions do nothing there.
    EXPECT_EQ(r.syncs[0].cache_ops_before, r.cache_ops.size());
    EXPECT_TRUE(r.cache.lines_out_of_order.empty());
    // A single range means that the cache lines worked on join up without a gap, from the kernel
    // address onwards.
    ASSERT_EQ(r.cache.covered.size(), 1u);
    EXPECT_EQ(r.cache.covered[0].begin, board::kernel_entry_address);
}

// The hand-over is a jump to the kernel address from outside what the image
// placed there: kernel.elf jumps from its link address 0x81800000, wherever
// it was loaded and entered; reenter.elf, loaded at the kernel address,
// branches back to its own entry and is no kernel; two_part.elf jumps there
// from a segment of its own that lies elsewhere.
TEST(BoardKernel, OnlyAJumpFromOutsideTheImageAtTheKernelAddressHandsOver)
{
    struct row {
        const char* what;
        board_config config;
        outcome expected;
        const char* console;
    };
    // The flat file has no symbols, so the offset of `boot` is taken from the ELF at its link
    // address and added to the load address: `boot` at 0x81800010 would give the entry 0x80060010.
    board_config kernel_entered_inside = program_config("kernel.bin");
    kernel_entered_inside.entry =
        0x80060000u + program_symbol("kernel.elf", "boot") - program_symbol("kernel.elf", "_start");
    const row rows[] = {
        {"ELF loaded at the kernel address", program_config("kernel.elf"), outcome::kernel, "L"},
        {"flat at the kernel address", program_config("kernel.bin"), outcome::kernel, "L"},
        {"flat at the kernel address, entered inside", kernel_entered_inside, outcome::kernel, "L"},
        {"flat at its link address", flat_at("kernel.bin", 0x81800000), outcome::kernel, "L"},
        {"loop through the entry, ELF", program_config("reenter.elf"), outcome::halt, ""},
        {"loop through the entry, flat", program_config("reenter.bin"), outcome::halt, ""},
        {"loop through its own entry elsewhere", flat_at("reenter.bin", 0x81800000), outcome::halt, ""},
        {"jump from another segment", program_config("two_part.elf"), outcome::kernel, "F"},
    };
    for (const row& c : rows) {
        const board_result r = boot(c.config);
        EXPECT_OUTCOME(r, c.expected) << c.what;
        EXPECT_EQ(r.kernel_entered, c.expected == outcome::kernel) << c.what;
        EXPECT_EQ(r.console, c.console) << c.what;
        if (c.expected == outcome::kernel) {
            EXPECT_EQ(r.pc, board::kernel_entry_address) << c.what;
        } else {
            // The program counts its passes in a0. Without this check, a run that halted before
            // looping through the entry would pass too.
            EXPECT_EQ(r.args[0], 3u) << c.what;  // all three passes ran
        }
    }
}

TEST(BoardKernel, RunKernelLetsItRunOnUntilItHaltsOrPrintsTheStopText)
{
    board_config config = program_config("kernel.elf");
    config.args = {7, 8, 9, 10};
    // With this set, the jump to the kernel address no longer ends the run. It is still noted in
    // kernel_entered, but the outcome is that of the later stop, here a halt.
    config.run_kernel = true;
    board_result r = boot(config);
    EXPECT_OUTCOME(r, outcome::halt);
    EXPECT_TRUE(r.kernel_entered);
    EXPECT_EQ(r.console, "Lkernel\n\r");
    // The kernel stub stores a0 to a3, which shows that the arguments arrive in the kernel as the
    // loader was given them.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.read_word(0x80100000u + 4 * i), config.args[i]) << i;

    // The run ends with the character that completes the text: "Lkern" is on the console and the
    // rest of "kernel" is not. The outcome is then `kernel`, not `halt`.
    config.stop_text = "kern";
    r = boot(config);
    EXPECT_OUTCOME(r, outcome::kernel);
    EXPECT_TRUE(r.stop_text_seen);
    EXPECT_EQ(r.console, "Lkern");
}

TEST(BoardKernel, ComparesMemoryWithAFileAtTheHandOver)
{
    const std::string stub = program_path("kernel_stub.bin");
    std::ifstream in(stub, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards the access to bytes[5] below; an ASSERT ends the test where an EXPECT would go on.
    ASSERT_GT(bytes.size(), 8u);
    // Exclusive or with a non-zero value changes the byte whatever it held, so offset 5 is sure to
    // be the first difference.
    bytes[5] = static_cast<char>(bytes[5] ^ 0x40);
    const std::string changed = ::testing::TempDir() + "kernel_stub_changed.bin";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the board reads it.
    std::ofstream(changed, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    struct row {
        std::string program;
        std::string file;
        board::compare_state state;
        uint32_t first_difference;
    };
    // print.elf halts without a hand-over, so nothing is compared. An offset of 0 is expected
    // there and for equal files too, so the offset means something only when the state is
    // `differs`.
    const row rows[] = {
        {"kernel.elf", stub, board::compare_state::equal, 0},
        {"kernel.elf", changed, board::compare_state::differs, 5},
        {"print.elf", stub, board::compare_state::not_reached, 0},
    };
    for (const row& c : rows) {
        board_config config = program_config(c.program);
        config.compare_path = c.file;
        const board_result r = boot(config);
        EXPECT_EQ(r.compare, c.state) << c.file;
        EXPECT_EQ(r.compare_first_difference, c.first_difference) << c.file;
    }
}

TEST(BoardSoc, StubRegistersReadAsConfiguredAndLogEveryAccess)
{
    board_config config = program_config("soc.elf");
    config.soc_stubs = true;
    // The value is configured by its KSEG1 address, but the log below holds addresses without
    // segment bits: 0xb8060090 is logged as 0x18060090.
    config.soc_values = {{0xb8060090u, 0x11223344u}};
    const board_result r = boot(config);
    EXPECT_OUTCOME(r, outcome::halt);
    EXPECT_EQ(r.read_word(0x80100000u), 0x11223344u);
    // On a big-endian CPU the byte at offset 3 of 0x11223344 is the lowest one, 0x44. The program
    // stores it as a word.
    EXPECT_EQ(r.read_word(0x80100004u), 0x44u);
    ASSERT_EQ(r.soc_accesses.size(), 3u);
    struct row {
        const char* label;
        uint32_t address, size;
        bool write;
        uint32_t value;
    };
    // The order matters, as the log is compared entry by entry in program order. Each label marks
    // the instruction that makes the access.
    const row expected[] = {
        {"revision_read", 0x18060090, 4, false, 0x11223344},
        {"revision_byte_read", 0x18060093, 1, false, 0x44},
        {"revision_write", 0x18060090, 4, true, 0x11223344},
    };
    for (size_t i = 0; i < 3; ++i) {
        const board::soc_access& a = r.soc_accesses[i];
        EXPECT_EQ(a.pc, program_symbol("soc.elf", expected[i].label)) << i;
        EXPECT_EQ(a.address, expected[i].address) << i;
        EXPECT_EQ(a.size, expected[i].size) << i;
        EXPECT_EQ(a.write, expected[i].write) << i;
        EXPECT_EQ(a.value, expected[i].value) << i;
    }
}

TEST(BoardSoc, UnconfiguredStubsReadZeroAndWithoutStubsTheAccessFaults)
{
    board_config config = program_config("soc.elf");
    config.soc_stubs = true;
    // RAM that is not zero beforehand makes the check below meaningful: the zero at 0x80100000
    // must have been loaded from the stub and stored by the program.
    config.ram_fill = 0xa5;
    board_result r = boot(config);
    EXPECT_OUTCOME(r, outcome::halt);
    EXPECT_EQ(r.read_word(0x80100000u), 0u);

    // Without stubs the same program stops at its first access to the register.
    r = boot("soc.elf");
    EXPECT_OUTCOME(r, outcome::fault);
    EXPECT_EQ(r.pc, program_symbol("soc.elf", "revision_read"));
}
