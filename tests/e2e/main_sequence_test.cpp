// Boots that show the main sequence: its three ends byte for byte, what it
// takes from the payload header and what it ignores there, the refusal of a
// kernel size outside the memory map, damaged payloads and sizes that do not
// match the data, and the cache maintenance over the kernel.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "boot_support.h"
#include "lzmadec_reference.h"

namespace {

using namespace e2e;

struct boot_check {
    board::board_result result;
    built_image image;
};

// Builds an image around `payload` in its own directory and boots it to the
// hand-over, permitting only the writes of the loader's memory map.
boot_check boot_payload(const byte_buffer& payload, uint32_t kernel_size, uint32_t lc_plus_lp,
                        bool allow_invalid = false)
{
    scratch_directory directory;
    boot_check check{{}, image_from_payload(directory.path(), payload, allow_invalid)};
    board::board_config config = boot_config(check.image.bin);
    config.ram_fill = 0xA5;
    config.permitted_writes = loader_writes(check.image, kernel_size, lc_plus_lp);
    check.result = board::board_run(config);
    return check;
}

struct end_case {
    const char* name;
    std::function<byte_buffer()> payload;
    bool allow_invalid;
    board::outcome end;
    const std::string* console;
    friend void PrintTo(const end_case& c, std::ostream* os) { *os << c.name; }
};

class main_sequence_ends : public testing::TestWithParam<end_case> {};

// The console of each end exactly, CRs included, and nothing written
// outside the memory map on the way.
TEST_P(main_sequence_ends, print_exactly_their_messages)
{
    const end_case& c = GetParam();
    const byte_buffer payload = c.payload();
    const boot_check check = boot_payload(payload, static_cast<uint32_t>(demo_kernel().size()), 3, c.allow_invalid);

    EXPECT_EQ(check.result.end, c.end) << check.result.fault;
    EXPECT_EQ(check.result.console, *c.console);
    EXPECT_EQ(check.result.stray_write_count, 0u);
    if (c.end == board::outcome::halt) {
        EXPECT_FALSE(check.result.kernel_entered);
        EXPECT_TRUE(kernel_cache_ops(check.result).empty());
    }
}

byte_buffer with_properties(uint8_t properties)
{
    byte_buffer payload = lzma_alone(demo_kernel());
    payload[0] = properties;
    return payload;
}

byte_buffer truncated(size_t data_bytes)
{
    byte_buffer payload = lzma_alone(demo_kernel());
    payload.resize(13 + data_bytes);
    return payload;
}

byte_buffer with_kernel_size(uint64_t size)
{
    byte_buffer payload = lzma_alone(demo_kernel());
    set_uncompressed_size(payload, size);
    return payload;
}

INSTANTIATE_TEST_SUITE_P(
    boot, main_sequence_ends,
    testing::Values(
        end_case{"kernel_started", [] { return lzma_alone(demo_kernel()); }, false, board::outcome::kernel, &kernel_started},
        end_case{"properties_225", [] { return with_properties(225); }, true, board::outcome::halt, &properties_halt},
        end_case{"properties_255", [] { return with_properties(255); }, true, board::outcome::halt, &properties_halt},
        end_case{"data_missing_entirely", [] { return truncated(0); }, false, board::outcome::halt, &data_error_halt},
        end_case{"data_cut_short", [] { return truncated(40); }, false, board::outcome::halt, &data_error_halt},
        // A size the memory map cannot hold is refused before any decoding.
        end_case{"kernel_size_0", [] { return with_kernel_size(0); }, true, board::outcome::halt, &kernel_size_halt},
        end_case{"kernel_size_limit_plus_1", [] { return with_kernel_size(KERNEL_SIZE_LIMIT + 1); }, true,
                 board::outcome::halt, &kernel_size_halt},
        end_case{"kernel_size_unknown", [] { return with_kernel_size(UINT64_MAX); }, true, board::outcome::halt,
                 &kernel_size_halt},
        end_case{"kernel_size_low_word_0", [] { return with_kernel_size(uint64_t{1} << 32); }, true,
                 board::outcome::halt, &kernel_size_halt}),
    [](const testing::TestParamInfo<end_case>& info) { return std::string(info.param.name); });

struct header_case {
    const char* name;
    stream_settings settings;
    std::function<void(byte_buffer&)> rewrite;
    bool allow_invalid = false;  // mkimage itself never writes this header
    friend void PrintTo(const header_case& c, std::ostream* os) { *os << c.name; }
};

class payload_header : public testing::TestWithParam<header_case> {};

// Every properties byte below 225 is split and decoded with; the dictionary
// size, a high size word and an end marker after the data change nothing.
TEST_P(payload_header, boots_the_same_kernel)
{
    const header_case& c = GetParam();
    const byte_buffer kernel = demo_kernel();
    byte_buffer payload = lzma_alone(kernel, c.settings);
    if (c.rewrite)
        c.rewrite(payload);
    const boot_check check =
        boot_payload(payload, static_cast<uint32_t>(kernel.size()), c.settings.lc + c.settings.lp, c.allow_invalid);

    ASSERT_EQ(check.result.end, board::outcome::kernel) << check.result.fault;
    EXPECT_EQ(check.result.console, kernel_started);
    EXPECT_EQ(check.result.read(KERNEL_LOAD_ADDRESS, static_cast<uint32_t>(kernel.size())), kernel);
    EXPECT_EQ(check.result.stray_write_count, 0u);
    const uint32_t v = check.image.map.variables_start;
    EXPECT_EQ(check.result.read_word(v + 8), c.settings.lc);
    EXPECT_EQ(check.result.read_word(v + 12), c.settings.lp);
    EXPECT_EQ(check.result.read_word(v + 16), c.settings.pb);
    EXPECT_EQ(check.result.read_word(v + 20), check.image.map.stack_top);
    EXPECT_EQ(check.result.read_word(v + 24), kernel.size());
}

INSTANTIATE_TEST_SUITE_P(
    boot, payload_header,
    testing::Values(
        header_case{"properties_0", {0, 0, 0}, {}},
        header_case{"properties_9", {0, 1, 0}, {}},
        header_case{"properties_44", {8, 4, 0}, {}},
        header_case{"properties_45", {0, 0, 1}, {}},
        header_case{"properties_0x6D", {1, 2, 2}, {}},
        // lc + lp = 12: the largest probability area, 12,590,296 bytes.
        header_case{"properties_216", {0, 4, 4}, {}},
        header_case{"properties_224", {8, 4, 4}, {}},
        header_case{"dictionary_size_0", {}, [](byte_buffer& p) { set_dictionary_size(p, 0); }},
        header_case{"dictionary_size_all_ones", {}, [](byte_buffer& p) { set_dictionary_size(p, 0xFFFFFFFF); }},
        header_case{"dictionary_size_4_KiB", {.dictionary_size = 4096}, {}},
        header_case{"high_size_word_1", {}, [](byte_buffer& p) { p[9] = 1; }, true},
        header_case{"high_size_word_all_ones", {}, [](byte_buffer& p) { p[9] = p[10] = p[11] = p[12] = 0xFF; }, true},
        header_case{"end_marker_after_the_data", {.end_marker = true}, {}}),
    [](const testing::TestParamInfo<header_case>& info) { return std::string(info.param.name); });

struct kernel_size_case {
    uint32_t size;
    uint32_t lines;
    friend void PrintTo(const kernel_size_case& c, std::ostream* os)
    {
        *os << c.size << " bytes, " << c.lines << " lines";
    }
};

class kernel_cache_maintenance : public testing::TestWithParam<kernel_size_case> {};

// Exactly the lines that hold a byte of the kernel, from 0x80060000 up, data
// cache before instruction cache on each.
TEST_P(kernel_cache_maintenance, covers_the_lines_of_the_kernel)
{
    byte_buffer kernel(GetParam().size);
    for (size_t i = 0; i < kernel.size(); ++i)
        kernel[i] = static_cast<uint8_t>(i * 7 + 1);
    const boot_check check = boot_payload(lzma_alone(kernel), GetParam().size, 3);

    ASSERT_EQ(check.result.end, board::outcome::kernel) << check.result.fault;
    EXPECT_EQ(check.result.console, kernel_started);
    EXPECT_EQ(kernel_cache_ops(check.result), line_pairs(KERNEL_LOAD_ADDRESS, GetParam().lines));
    EXPECT_EQ(check.result.read(KERNEL_LOAD_ADDRESS, GetParam().size), kernel);
}

INSTANTIATE_TEST_SUITE_P(boot, kernel_cache_maintenance,
                         testing::Values(kernel_size_case{1, 1}, kernel_size_case{32, 1}, kernel_size_case{33, 2},
                                         kernel_size_case{64, 2}, kernel_size_case{65, 3}));

// With an end marker right after a shorter kernel than the header says, the
// decoder succeeds early; the maintenance still follows the header's size.
TEST(kernel_cache_maintenance_size, follows_the_header_not_the_bytes_decoded)
{
    const byte_buffer kernel(40, 0x5A);
    byte_buffer payload = lzma_alone(kernel, {.end_marker = true});
    set_uncompressed_size(payload, 100);
    const boot_check check = boot_payload(payload, 100, 3);

    ASSERT_EQ(check.result.end, board::outcome::kernel) << check.result.fault;
    EXPECT_EQ(check.result.console, kernel_started);
    EXPECT_EQ(kernel_cache_ops(check.result), line_pairs(KERNEL_LOAD_ADDRESS, 4));
}

// Boots `payload` and checks that the loader ends as LzmaDec 9.22 judges the
// stream (the output its own dictionary, the first data byte taken as 0): a
// data-error halt, or the kernel started with LzmaDec's bytes in place,
// which are returned.
std::optional<byte_buffer> boot_as_lzmadec_judges(const byte_buffer& payload)
{
    const uint32_t d = payload[0];
    const uint32_t lc = d % 9, lp = d / 9 % 5, pb = d / 45;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= uint32_t{payload[5 + i]} << (8 * i);
    lzmadec_reference reference;
    const lzmadec_verdict verdict = reference.run(lc, lp, pb, payload.data() + 13, payload.size() - 13, size);
    const boot_check check = boot_payload(payload, size, lc + lp);

    EXPECT_EQ(check.result.stray_write_count, 0u);
    if (!verdict.success) {
        EXPECT_EQ(check.result.end, board::outcome::halt) << check.result.fault;
        EXPECT_EQ(check.result.console, data_error_halt);
        EXPECT_FALSE(check.result.kernel_entered);
        return std::nullopt;
    }
    const byte_buffer decoded(reference.output(), reference.output() + verdict.produced);
    EXPECT_EQ(check.result.end, board::outcome::kernel) << check.result.fault;
    EXPECT_EQ(check.result.console, kernel_started);
    EXPECT_EQ(check.result.read(KERNEL_LOAD_ADDRESS, static_cast<uint32_t>(decoded.size())), decoded);
    return decoded;
}

class flipped_payload_bit : public testing::TestWithParam<size_t> {};

// A bit flipped in one of the last 16 bytes of a real payload: a data-error
// halt, or, where no decoder reads that bit, the intact kernel.
TEST_P(flipped_payload_bit, halts_or_boots_the_intact_kernel)
{
    const byte_buffer kernel = demo_kernel();
    const byte_buffer payload = lzma_alone(kernel);
    const size_t offset = payload.size() - GetParam();
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE("payload byte " + std::to_string(offset) + " of " + std::to_string(payload.size()) +
                     ", bit " + std::to_string(bit));
        byte_buffer damaged = payload;
        damaged[offset] ^= static_cast<uint8_t>(1u << bit);
        const std::optional<byte_buffer> booted = boot_as_lzmadec_judges(damaged);
        if (booted) {
            EXPECT_EQ(*booted, kernel);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(boot, flipped_payload_bit, testing::Range<size_t>(1, 17),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return "byte_" + std::to_string(info.param) + "_from_the_end";
                         });

struct stream_end_case {
    const char* name;
    std::function<byte_buffer()> payload;
    board::outcome end;
    friend void PrintTo(const stream_end_case& c, std::ostream* os) { *os << c.name; }
};

class payload_stream_end : public testing::TestWithParam<stream_end_case> {};

// The header's size against the data, and data that codes zeros: each ends
// as named, and as LzmaDec judges.
TEST_P(payload_stream_end, ends_as_lzmadec_judges)
{
    const bool booted = boot_as_lzmadec_judges(GetParam().payload()).has_value();
    EXPECT_EQ(booted ? board::outcome::kernel : board::outcome::halt, GetParam().end);
}

byte_buffer demo_payload_with_size(int delta, bool end_marker)
{
    const byte_buffer kernel = demo_kernel();
    byte_buffer payload = lzma_alone(kernel, {.end_marker = end_marker});
    set_uncompressed_size(payload, static_cast<uint64_t>(static_cast<int64_t>(kernel.size()) + delta));
    return payload;
}

// The demo payload's header over zero data bytes: zero data keeps the range
// coder's code at 0, which is the valid coding of zero bytes as literals.
byte_buffer zero_data(size_t data_bytes)
{
    byte_buffer payload = lzma_alone(demo_kernel());
    payload.resize(13 + data_bytes);
    std::fill(payload.begin() + 13, payload.end(), 0);
    return payload;
}

INSTANTIATE_TEST_SUITE_P(
    boot, payload_stream_end,
    testing::Values(
        stream_end_case{"size_one_byte_short", [] { return demo_payload_with_size(-1, false); }, board::outcome::halt},
        stream_end_case{"size_one_byte_long", [] { return demo_payload_with_size(1, false); }, board::outcome::halt},
        stream_end_case{"exact_size_and_end_marker", [] { return demo_payload_with_size(0, true); },
                        board::outcome::kernel},
        stream_end_case{"end_marker_before_the_size", [] { return demo_payload_with_size(100, true); },
                        board::outcome::kernel},
        stream_end_case{"size_one_byte_short_of_the_end_marker", [] { return demo_payload_with_size(-1, true); },
                        board::outcome::halt},
        // As long as the demo payload's data: enough for the kernel's size in
        // zeros, so every LZMA decoder accepts it, and a kernel of zeros boots.
        stream_end_case{"all_zero_data", [] { return zero_data(lzma_alone(demo_kernel()).size() - 13); },
                        board::outcome::kernel},
        stream_end_case{"all_zero_data_too_short", [] { return zero_data(12); }, board::outcome::halt}),
    [](const testing::TestParamInfo<stream_end_case>& info) { return std::string(info.param.name); });

// The largest kernel the map allows ends exactly at the link address: it is
// decoded whole and maintained up to the last line below the loader.
TEST(kernel_size_limit, largest_kernel_ends_at_the_link_address)
{
    scratch_directory directory;
    const byte_buffer kernel(KERNEL_SIZE_LIMIT, 0);
    const built_image image = image_from_kernel(directory.path(), kernel);
    board::board_config config = boot_config(image.bin);
    config.ram_fill = 0xA5;
    config.permitted_writes = loader_writes(image, KERNEL_SIZE_LIMIT, 3);
    config.instruction_limit = board::default_instruction_limit;
    const board::board_result result = board::board_run(config);

    ASSERT_EQ(result.end, board::outcome::kernel) << result.fault;
    EXPECT_EQ(result.console, kernel_started);
    EXPECT_EQ(result.stray_write_count, 0u);
    EXPECT_EQ(result.read(KERNEL_LOAD_ADDRESS, KERNEL_SIZE_LIMIT), kernel);
    const std::vector<board::cache_op> ops = kernel_cache_ops(result);
    ASSERT_EQ(ops.size(), 2u * (KERNEL_SIZE_LIMIT / 32));
    EXPECT_EQ(ops.front().address, uint32_t{KERNEL_LOAD_ADDRESS});
    EXPECT_EQ(ops.back().address, uint32_t{LINK_ADDRESS} - 32);
}

}  // namespace
