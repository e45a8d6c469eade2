// Boots of the demo kernel image that show what startup does: the two entry
// paths, the boot arguments, the processor state the kernel inherits, the
// relocation's cache maintenance and the zeroed variable block.
#include <gtest/gtest.h>

#include <optional>

#include <memory>
#include <ostream>

#include "boot_support.h"

namespace {

using namespace e2e;

class startup_boot : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        directory = std::make_unique<scratch_directory>();
        kernel = demo_kernel();
        image = std::make_unique<built_image>(image_from_kernel(directory->path(), kernel));
    }
    static void TearDownTestSuite()
    {
        image.reset();
        directory.reset();
    }

    static uint32_t copy_lines() { return (image->map.variables_start - LINK_ADDRESS) / 32; }
    static uint32_t kernel_lines() { return static_cast<uint32_t>((kernel.size() + 31) / 32); }

    static std::unique_ptr<scratch_directory> directory;
    static byte_buffer kernel;
    static std::unique_ptr<built_image> image;
};
std::unique_ptr<scratch_directory> startup_boot::directory;
byte_buffer startup_boot::kernel;
std::unique_ptr<built_image> startup_boot::image;

enum class entry_path { elf_at_load_address, flat_at_load_address, flat_at_link_address };

struct entry_case {
    const char* name;
    entry_path path;
    std::array<uint32_t, 4> args;
    friend void PrintTo(const entry_case& c, std::ostream* os) { *os << c.name; }
};

class entry_paths : public startup_boot, public testing::WithParamInterface<entry_case> {};

// Either way in, the loader prints the same, hands the same kernel over with
// the firmware's a0..a3, and writes nothing outside its memory map; entered
// at the link address it copies nothing and maintains no line but the
// kernel's.
TEST_P(entry_paths, boot_the_same_kernel_with_the_boot_arguments)
{
    const entry_case& c = GetParam();
    board::board_config config = boot_config(c.path == entry_path::elf_at_load_address ? image->elf : image->bin);
    config.args = c.args;
    config.compare_path = demo_kernel_path.string();
    config.permitted_writes = loader_writes(*image, static_cast<uint32_t>(kernel.size()), 3);
    if (c.path == entry_path::flat_at_link_address) {
        config.format = board::image_format::flat;
        config.load_address = LINK_ADDRESS;
        // The copy region already holds the image: any store there is a copy.
        config.permitted_writes.erase(config.permitted_writes.begin() + 1);
    }

    const board::board_result result = board::board_run(config);

    EXPECT_EQ(result.end, board::outcome::kernel) << result.fault;
    EXPECT_EQ(result.console, kernel_started);
    EXPECT_EQ(result.args, c.args);
    EXPECT_EQ(result.compare, board::compare_state::equal) << "first difference at " << result.compare_first_difference;
    EXPECT_EQ(result.stray_write_count, 0u);
    EXPECT_EQ(kernel_cache_ops(result), line_pairs(KERNEL_LOAD_ADDRESS, kernel_lines()));
    if (c.path == entry_path::flat_at_link_address) {
        EXPECT_TRUE(result.syncs.empty());
        EXPECT_EQ(result.cache_ops.size(), 2 * kernel_lines());
    } else {
        EXPECT_EQ(result.syncs.size(), 1u);
        EXPECT_EQ(result.cache_ops.size(), 2 * (copy_lines() + kernel_lines()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    startup, entry_paths,
    testing::Values(
        entry_case{"elf_at_load_address", entry_path::elf_at_load_address, {0x11111111, 0x22222222, 0x33333333, 0x44444444}},
        entry_case{"flat_at_load_address", entry_path::flat_at_load_address, {0xFFFFFFFF, 0, 0x80060000, 0x81800000}},
        entry_case{"flat_at_link_address", entry_path::flat_at_link_address, {0x11111111, 0x22222222, 0x33333333, 0x44444444}},
        entry_case{"flat_at_link_address_other_arguments", entry_path::flat_at_link_address, {0, 0xFFFFFFFF, 0xDEADBEEF, 1}}),
    [](const testing::TestParamInfo<entry_case>& info) { return std::string(info.param.name); });

// The relocation writes back and invalidates exactly the copy region, one
// line after the other, data cache first, then one sync; the kernel's lines
// follow only after that sync.
TEST_F(startup_boot, copy_region_is_maintained_line_by_line_then_synced_once)
{
    const board::board_result result = board::board_run(boot_config(image->bin));

    ASSERT_EQ(result.end, board::outcome::kernel) << result.fault;
    ASSERT_EQ(result.syncs.size(), 1u);
    EXPECT_EQ(result.syncs[0].cache_ops_before, 2 * copy_lines());
    const std::vector<board::cache_op> copy_ops(result.cache_ops.begin(),
                                                result.cache_ops.begin() + 2 * copy_lines());
    EXPECT_EQ(without_pc(copy_ops), line_pairs(LINK_ADDRESS, copy_lines()));
    EXPECT_TRUE(result.cache.lines_out_of_order.empty());
}

struct processor_case {
    uint32_t status_in;
    uint32_t status_seen;
    std::optional<uint32_t> config_in = std::nullopt;  // default: the CPU's reset value, K0 = 2
    friend void PrintTo(const processor_case& c, std::ostream* os)
    {
        *os << std::hex << "Status " << c.status_in << " seen as " << c.status_seen;
        if (c.config_in)
            *os << ", Config " << *c.config_in;
    }
};

class processor_state : public startup_boot, public testing::WithParamInterface<processor_case> {};

// The kernel runs with CU0 set, KSU, ERL, EXL and IE clear, every other
// Status bit as the firmware left it, and KSEG0 cacheable (K0 = 3).
TEST_P(processor_state, kernel_sees_the_state_startup_set)
{
    board::board_config config = boot_config(image->bin);
    config.status = GetParam().status_in;
    config.config = GetParam().config_in;
    config.run_kernel = true;

    const board::board_result result = board::board_run(config);

    ASSERT_EQ(result.end, board::outcome::halt) << result.fault;
    ASSERT_TRUE(result.kernel_entered);
    const std::string kernel_console = result.console.substr(kernel_started.size());
    const uint32_t config_seen = demo_value(kernel_console, "config");
    EXPECT_EQ(config_seen, (config.config.value_or(0x80008482u) & ~7u) | 3u);
    EXPECT_EQ(kernel_console, demo_report(kernel, config.args, GetParam().status_seen, config_seen));
}

INSTANTIATE_TEST_SUITE_P(startup, processor_state,
                         testing::Values(processor_case{0x00400004, 0x10400000},  // BEV, ERL
                                         processor_case{0x0040FF13, 0x1040FF00},  // BEV, IM7..0, bit 4, EXL, IE
                                         processor_case{0x10400000, 0x10400000},  // already as needed
                                         processor_case{0x0000001F, 0x10000000},
                                         processor_case{0x00400004, 0x10400000, 0x80008487},   // K0 = 7
                                         processor_case{0x00400004, 0x10400000, 0x80008483}));  // K0 already 3

// The variable block holds whatever RAM held until startup zeroes it; the
// properties halt leaves the four variables that only a valid properties
// byte sets as startup left them.
TEST_F(startup_boot, variables_are_zero_whatever_ram_held)
{
    byte_buffer payload = lzma_alone(kernel);
    payload[0] = 225;
    scratch_directory own;
    const built_image refused = image_from_payload(own.path(), payload, true);

    for (const uint8_t fill : {0x00, 0xA5, 0xFF}) {
        SCOPED_TRACE(testing::Message() << "RAM filled with " << int{fill});
        board::board_config config = boot_config(refused.bin);
        config.ram_fill = fill;
        const board::board_result result = board::board_run(config);

        ASSERT_EQ(result.end, board::outcome::halt) << result.fault;
        ASSERT_EQ(result.console, properties_halt);
        const uint32_t v = refused.map.variables_start;
        EXPECT_EQ(result.read_word(v + 0), payload.size() - 13);            // payload_remaining
        EXPECT_EQ(result.read_word(v + 4), refused.map.payload_start + 13);  // payload_cursor
        EXPECT_EQ(result.read_word(v + 8), 0u);                             // lzma_lc
        EXPECT_EQ(result.read_word(v + 12), 0u);                            // lzma_lp
        EXPECT_EQ(result.read_word(v + 16), 0u);                            // lzma_pb
        EXPECT_EQ(result.read_word(v + 20), 0u);                            // probability_area
        EXPECT_EQ(result.read_word(v + 24), kernel.size());                 // kernel_size
        EXPECT_EQ(result.read_word(v + 28), uint32_t{KERNEL_LOAD_ADDRESS});  // kernel_load_address
    }
}

}  // namespace
