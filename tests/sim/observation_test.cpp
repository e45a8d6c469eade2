// What the board records on the way: cache operations and syncs in order
// with their summary, stray writes, and the JSON form of a result.
#include <gtest/gtest.h>

#include "program_files.h"

using board::board_config;
using board::board_result;
using board::cache_op;

namespace {

constexpr uint32_t d_op = board::cache_op_dcache_writeback_invalidate;
constexpr uint32_t i_op = board::cache_op_icache_invalidate;

}  // namespace

// The loop runs eight times but its block is translated once: its first
// pass is recorded as well as the later ones, and so are the ops that run once.
TEST(BoardCache, RecordsEveryCacheOpAndSyncInOrder)
{
    const board_result r = board::board_run(program_config("cache.elf"));
    ASSERT_EQ(r.end, board::outcome::halt) << r.fault;
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    for (uint32_t line = 0; line < 8; ++line) {
        expected.push_back({d_op, 0x80100004u + 32 * line});
        expected.push_back({i_op, 0x80100004u + 32 * line});
    }
    expected.insert(expected.end(), {{i_op, 0x80200000u}, {i_op, 0x80200020u}, {d_op, 0x80200020u}});
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (const cache_op& op : r.cache_ops)
        seen.push_back({op.op, op.address});
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(r.cache_ops[0].pc, program_symbol("cache.elf", "_start") + 8);

    ASSERT_EQ(r.syncs.size(), 2u);
    EXPECT_EQ(r.syncs[0].pc, program_symbol("cache.elf", "first_sync"));
    EXPECT_EQ(r.syncs[0].cache_ops_before, 16u);
    EXPECT_EQ(r.syncs[1].pc, program_symbol("cache.elf", "second_sync"));
    EXPECT_EQ(r.syncs[1].cache_ops_before, 19u);

    EXPECT_EQ(r.cache.dcache_ops, 9u);
    EXPECT_EQ(r.cache.icache_ops, 10u);
    EXPECT_EQ(r.cache.other_ops, 0u);
    const std::vector<board::address_range> covered{{0x80100000u, 0x80100100u}, {0x80200000u, 0x80200040u}};
    EXPECT_EQ(r.cache.covered, covered);
    const std::vector<uint32_t> out_of_order{0x80200000u, 0x80200020u};
    EXPECT_EQ(r.cache.lines_out_of_order, out_of_order);
}

// A runaway cache loop ends as a fault once it has maintained every line of
// RAM eight times over, instead of growing the record without bound.
TEST(BoardCache, StopsARunawayCacheLoopBeforeTheRecordOutgrowsMemory)
{
    board_config config = program_config("runaway.elf");
    config.ram_size = 1u << 20;
    const board_result r = board::board_run(config);
    ASSERT_EQ(r.end, board::outcome::fault) << r.fault;
    EXPECT_NE(r.fault.find("runaway cache loop"), std::string::npos) << r.fault;
    EXPECT_EQ(r.cache_ops.size(), 8u * (config.ram_size / 32));
    EXPECT_EQ(r.pc, program_symbol("runaway.elf", "runaway"));
}

// The engine runs a delay slot that starts a page as a block of its own; the
// board must observe it without re-entering it (which would lose the branch
// and end the loop early).
TEST(BoardCache, RecordsCacheOpsAndSyncsInDelaySlots)
{
    const board_result r = board::board_run(program_config("slot.elf"));
    ASSERT_EQ(r.end, board::outcome::halt) << r.fault;
    const uint32_t slot = program_symbol("slot.elf", "slot");
    ASSERT_EQ(slot % 4096, 0u);
    const std::vector<cache_op> expected(3, cache_op{d_op, 0x80100000u, slot});
    EXPECT_EQ(r.cache_ops, expected);
    ASSERT_EQ(r.syncs.size(), 1u);
    EXPECT_EQ(r.syncs[0].pc, program_symbol("slot.elf", "sync_slot"));
    EXPECT_EQ(r.instructions, 4 + 3 * 3 + 3u);
}

TEST(BoardCache, SummaryJoinsAdjacentLinesAndFlagsEachMissingOrLateWriteback)
{
    struct row {
        const char* what;
        std::vector<cache_op> ops;
        std::vector<board::address_range> covered;
        std::vector<uint32_t> out_of_order;
    };
    const row rows[] = {
        {"nothing", {}, {}, {}},
        {"one line in order", {{d_op, 0x80000040, 0}, {i_op, 0x8000005f, 0}}, {{0x80000040, 0x80000060}}, {}},
        {"writeback only", {{d_op, 0x80000040, 0}}, {{0x80000040, 0x80000060}}, {0x80000040}},
        {"invalidate before writeback",
         {{i_op, 0x80000000, 0}, {d_op, 0x80000000, 0}, {i_op, 0x80000000, 0}},
         {{0x80000000, 0x80000020}},
         {0x80000000}},
        {"gap between runs",
         {{d_op, 0x80000000, 0}, {i_op, 0x80000000, 0}, {d_op, 0x80000040, 0}, {i_op, 0x80000040, 0}},
         {{0x80000000, 0x80000020}, {0x80000040, 0x80000060}},
         {}},
        {"other operations count but cover nothing", {{0x01, 0x80000000, 0}}, {}, {}},
    };
    for (const row& c : rows) {
        const board::cache_summary s = board::summarize_cache_ops(c.ops);
        EXPECT_EQ(s.covered, c.covered) << c.what;
        EXPECT_EQ(s.lines_out_of_order, c.out_of_order) << c.what;
        EXPECT_EQ(s.dcache_ops + s.icache_ops + s.other_ops, c.ops.size()) << c.what;
    }
}

TEST(BoardWrites, ReportsWritesOutsideThePermittedRanges)
{
    board_config config = program_config("stray.elf");
    config.permitted_writes = {{0x80060000u, 0x80061000u}, {0x80100000u, 0x80100100u}};
    board_result r = board::board_run(config);
    ASSERT_EQ(r.end, board::outcome::halt) << r.fault;
    ASSERT_EQ(r.stray_writes.size(), 2u);
    EXPECT_EQ(r.stray_write_count, 2u);
    EXPECT_EQ(r.stray_writes[0].pc, program_symbol("stray.elf", "stray_word"));
    EXPECT_EQ(r.stray_writes[0].address, 0x80100100u);
    EXPECT_EQ(r.stray_writes[0].size, 4u);
    EXPECT_EQ(r.stray_writes[1].pc, program_symbol("stray.elf", "stray_byte"));
    EXPECT_EQ(r.stray_writes[1].address, 0x8005ffffu);
    EXPECT_EQ(r.stray_writes[1].size, 1u);

    // No ranges: nothing is checked.
    config.permitted_writes.clear();
    r = board::board_run(config);
    EXPECT_EQ(r.stray_write_count, 0u);
}

// The stand-in kernel saves its arguments at 0x80100000, outside the ranges
// its loader may write (the kernel's and its own copy's): what the kernel
// writes is not the loader's doing.
TEST(BoardWrites, StopsCheckingAtTheHandOver)
{
    board_config config = program_config("kernel.elf");
    config.permitted_writes = {{0x80060000u, 0x80061000u}, {0x81800000u, 0x81801000u}};
    config.run_kernel = true;
    config.args = {1, 2, 3, 4};
    const board_result r = board::board_run(config);
    ASSERT_EQ(r.end, board::outcome::halt) << r.fault;
    EXPECT_EQ(r.read_word(0x80100000u), 1u);
    EXPECT_EQ(r.stray_write_count, 0u);

    config.permitted_writes = {{0x80060000u, 0x80060004u}};
    EXPECT_GT(board::board_run(config).stray_write_count, 0u);
}

TEST(BoardReport, JsonEscapesTheConsoleSoThatEveryByteSurvives)
{
    board_result r;
    r.end = board::outcome::halt;
    r.console = std::string("a\"b\\c\n\r\t") + '\x01' + '\x7f' + '\xff';
    r.instructions = 4000000001ull;
    r.args = {1, 2, 3, 0xffffffffu};
    r.status = 0x1000ff00u;
    const std::string json = board::result_json(r);
    EXPECT_NE(json.find(R"("outcome":"halt")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("console":"a\"b\\c\n\r\t\u0001\u007f\u00ff")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("instructions":4000000001)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("args":[1,2,3,4294967295])"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("status":268500736)"), std::string::npos) << json;
    EXPECT_EQ(json.find("fault"), std::string::npos) << json;
}
