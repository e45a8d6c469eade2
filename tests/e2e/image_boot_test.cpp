// Whole images as mkimage builds them: a kernel of several MB of real MIPS
// code, streams of every length modulo 4, and the same kernel built twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "boot_support.h"

namespace {

using namespace e2e;

// Code and messages: the size of an image without its payload.
uint32_t loader_part_size()
{
    scratch_directory directory;
    const built_image image = image_from_kernel(directory.path(), demo_kernel());
    return static_cast<uint32_t>(image.flat.size() - image.payload.size());
}

// Boots `image` at the load address to the hand-over: `kernel` decoded, the
// whole image intact at the link address, no store outside the memory map.
void expect_boots_intact(const built_image& image, const byte_buffer& kernel, uint8_t ram_fill)
{
    board::board_config config = boot_config(image.bin);
    config.ram_fill = ram_fill;
    config.permitted_writes = loader_writes(image, static_cast<uint32_t>(kernel.size()), 3);
    const board::board_result result = board::board_run(config);

    ASSERT_EQ(result.end, board::outcome::kernel) << result.fault;
    EXPECT_EQ(result.console, kernel_started);
    EXPECT_TRUE(result.read(KERNEL_LOAD_ADDRESS, static_cast<uint32_t>(kernel.size())) == kernel);
    EXPECT_TRUE(result.read(LINK_ADDRESS, static_cast<uint32_t>(image.flat.size())) == image.flat);
    EXPECT_EQ(result.stray_write_count, 0u);
}

// The demo kernel carrying the cross toolchain's libraries boots with its
// image intact at the hand-over, its self-check passed, and no store outside
// the memory map on the way.
TEST(image_boot, several_megabyte_kernel_of_real_code)
{
    scratch_directory directory;
    const byte_buffer kernel = demo_kernel_big();
    ASSERT_GT(kernel.size(), 4u << 20);
    const built_image image = image_from_kernel(directory.path(), kernel);
    board::board_config config = boot_config(image.elf);
    config.ram_fill = 0xA5;
    config.compare_path = demo_kernel_big_path.string();
    config.permitted_writes = loader_writes(image, static_cast<uint32_t>(kernel.size()), 3);
    config.run_kernel = true;
    config.instruction_limit = board::default_instruction_limit;

    const board::board_result result = board::board_run(config);

    ASSERT_EQ(result.end, board::outcome::halt) << result.fault;
    ASSERT_TRUE(result.kernel_entered);
    EXPECT_EQ(result.compare, board::compare_state::equal) << "first difference at " << result.compare_first_difference;
    EXPECT_EQ(result.stray_write_count, 0u);
    const std::string kernel_console = result.console.substr(std::min(result.console.size(), kernel_started.size()));
    EXPECT_EQ(result.console.substr(0, kernel_started.size()), kernel_started);
    EXPECT_EQ(kernel_console, demo_report(kernel, config.args, demo_value(kernel_console, "status"),
                                          demo_value(kernel_console, "config")));
}

// The image ends with the stream's last byte whatever the stream's length,
// and the copy at the link address holds every word of it: also when the
// image ends on a cache line (no gap: the last word copied is the stream's)
// or one byte short of one.
TEST(image_boot, streams_of_every_length_modulo_4_and_line_ends)
{
    const byte_buffer base = demo_kernel();
    const uint32_t loader_part = loader_part_size();

    struct wanted {
        const char* name;
        std::function<bool(uint32_t payload, uint32_t image)> fits;
        bool seen;
    };
    wanted cases[] = {
        {"stream length 4n + 1", [](uint32_t p, uint32_t) { return p % 4 == 1; }, false},
        {"stream length 4n + 2", [](uint32_t p, uint32_t) { return p % 4 == 2; }, false},
        {"stream length 4n + 3", [](uint32_t p, uint32_t) { return p % 4 == 3; }, false},
        {"image ends on a line", [](uint32_t, uint32_t i) { return i % 32 == 0; }, false},
        {"image ends a byte before a line", [](uint32_t, uint32_t i) { return i % 32 == 31; }, false},
    };
    for (uint32_t extra_words = 0; extra_words < 2000; ++extra_words) {
        byte_buffer kernel = base;
        for (uint32_t i = 0; i < extra_words; ++i)
            kernel.insert(kernel.end(), {0x25, 0x08, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
        // A small dictionary keeps the many trial encodings quick.
        const byte_buffer payload = lzma_alone(kernel, {.dictionary_size = 1u << 16});
        const uint32_t size = loader_part + static_cast<uint32_t>(payload.size());
        wanted* match = nullptr;
        for (wanted& w : cases)
            if (!w.seen && w.fits(static_cast<uint32_t>(payload.size()), size))
                match = &w;
        if (match == nullptr)
            continue;
        match->seen = true;
        SCOPED_TRACE(testing::Message() << match->name << ": payload of " << payload.size() << " bytes");

        scratch_directory directory;
        const built_image image = image_from_payload(directory.path(), payload);
        ASSERT_EQ(image.flat.size(), size);
        EXPECT_TRUE(std::equal(payload.rbegin(), payload.rend(), image.flat.rbegin()));
        expect_boots_intact(image, kernel, 0xFF);
    }
    for (const wanted& w : cases)
        EXPECT_TRUE(w.seen) << "no kernel gave " << w.name;
}

// An image of the largest size the map allows ends exactly at the link
// address: the ascending copy still reads every word before a store lands on
// it, and the loader finds its payload intact. The stream is followed by
// bytes the decoder never reaches.
TEST(image_boot, largest_image_is_copied_intact)
{
    const byte_buffer kernel = demo_kernel();
    const uint32_t loader_part = loader_part_size();
    byte_buffer payload = lzma_alone(kernel);
    uint32_t noise = 0x12345678;
    while (payload.size() < KERNEL_SIZE_LIMIT - loader_part) {
        noise = noise * 1664525u + 1013904223u;
        payload.push_back(static_cast<uint8_t>(noise >> 24));
    }

    scratch_directory directory;
    const built_image image = image_from_payload(directory.path(), payload);
    ASSERT_EQ(image.flat.size(), uint32_t{KERNEL_SIZE_LIMIT});
    expect_boots_intact(image, kernel, 0xA5);
}

TEST(image_boot, two_builds_of_one_kernel_are_identical)
{
    scratch_directory first, second;
    const built_image a = image_from_kernel(first.path(), demo_kernel());
    const built_image b = image_from_kernel(second.path(), demo_kernel());
    EXPECT_EQ(a.flat, b.flat);
    EXPECT_EQ(file_bytes(a.elf), file_bytes(b.elf));
}

}  // namespace
