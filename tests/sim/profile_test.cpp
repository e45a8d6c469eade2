// The per-block profile: every run of a block counted once, by address and
// size, and nothing recorded unless asked for.
#include <gtest/gtest.h>

#include <numeric>

#include "program_files.h"

namespace {

board::board_result count_loop(uint32_t passes, bool profile)
{
    board::board_config config = program_config("count.elf");
    config.args[0] = passes;
    config.profile_blocks = profile;
    return board::board_run(config);
}

uint64_t profiled_instructions(const board::board_result& result)
{
    return std::accumulate(result.profile.begin(), result.profile.end(), uint64_t{0},
                           [](uint64_t sum, const board::block_count& b) { return sum + b.instructions * b.executions; });
}

}  // namespace

TEST(BoardProfile, CountsEveryRunOfEveryBlock)
{
    for (uint32_t passes : {1u, 7u, 1000u}) {
        const board::board_result result = count_loop(passes, true);
        ASSERT_EQ(result.end, board::outcome::halt) << result.fault;
        EXPECT_EQ(result.instructions, 1 + 3 * passes);
        // The halting block runs once and is counted in full: `b .` and its slot.
        EXPECT_EQ(profiled_instructions(result), result.instructions + 2) << "passes " << passes;
        for (size_t i = 1; i < result.profile.size(); ++i)
            EXPECT_LT(result.profile[i - 1].address, result.profile[i].address);
        const auto loop = std::max_element(result.profile.begin(), result.profile.end(),
                                           [](const auto& a, const auto& b) { return a.executions < b.executions; });
        EXPECT_GE(loop->executions, passes - 1);
    }
}

TEST(BoardProfile, RecordsNothingUnlessAsked)
{
    const board::board_result result = count_loop(10, false);
    ASSERT_EQ(result.end, board::outcome::halt) << result.fault;
    EXPECT_TRUE(result.profile.empty());
}
