// Shared pieces of the end-to-end boots: images built with mkimage from a
// kernel or from a ready-made payload, their memory map, the board
// simulator's run, and the console texts of the loader and the demo kernel.
#pragma once

#include <filesystem>
#include <string>

#include "image/bytes.h"
#include "sim/board.h"
#include "start/memory_map.h"
#include "test_support.h"

namespace e2e {

// The loader's console for each of its ends, exactly as the UART sends it.
extern const std::string banner_and_notice;
extern const std::string kernel_started;
extern const std::string properties_halt;
extern const std::string data_error_halt;
extern const std::string kernel_size_halt;

// The addresses of an image's link map; the loader part (code and messages)
// is the image without its payload.
struct image_map {
    uint32_t payload_start;
    uint32_t payload_end;
    uint32_t variables_start;
    uint32_t variables_end;
    uint32_t stack_top;

    uint32_t probability_end(uint32_t lc_plus_lp) const
    {
        return stack_top + 4 * PROBABILITY_WORDS(lc_plus_lp);
    }
};

struct built_image {
    std::filesystem::path bin;
    std::filesystem::path elf;
    byte_buffer flat;
    byte_buffer payload;
    image_map map;
};

// Builds loader.bin and loader.elf in `directory` with mkimage, from a
// kernel (compressed by mkimage) or from a payload linked as it is;
// `allow_invalid` lets mkimage link a header the loader refuses at boot.
// Throws when mkimage fails, with its stderr.
built_image image_from_kernel(const std::filesystem::path& directory, byte_view kernel);
built_image image_from_payload(const std::filesystem::path& directory, byte_view payload,
                               bool allow_invalid = false);

// An LZMA-alone stream of `kernel` from the LZMA SDK encoder (any lc, lp, pb)
// with the exact size in its header.
struct stream_settings {
    uint32_t lc = 1;
    uint32_t lp = 2;
    uint32_t pb = 2;
    uint32_t dictionary_size = 1u << 23;
    bool end_marker = false;
};
byte_buffer lzma_alone(byte_view kernel, const stream_settings& settings = {});

// Header fields rewritten in place.
void set_dictionary_size(byte_buffer& stream, uint32_t value);
void set_uncompressed_size(byte_buffer& stream, uint64_t value);

byte_buffer demo_kernel();
byte_buffer demo_kernel_big();
extern const std::filesystem::path demo_kernel_path;
extern const std::filesystem::path demo_kernel_big_path;

// A board that boots `image` at the load address with distinct boot
// arguments and a budget for small images; the caller adjusts the rest.
board::board_config boot_config(const std::filesystem::path& image);

// Every range the loader may write up to the hand-over: the kernel region,
// the copy region, the variable block, the stack and the probability area.
std::vector<board::address_range> loader_writes(const built_image& image, uint32_t kernel_size,
                                                uint32_t lc_plus_lp);

// The cache operations that follow the relocation's sync (all of them when
// there is no sync).
std::vector<board::cache_op> kernel_cache_ops(const board::board_result& result);
// D then I for each line of [first, first + 32 * lines).
std::vector<board::cache_op> line_pairs(uint32_t first, uint32_t lines);
// The same list without the pc of each operation, for comparison.
std::vector<board::cache_op> without_pc(std::vector<board::cache_op> ops);

// The value after "name=" in the demo kernel's console output.
uint32_t demo_value(const std::string& console, const std::string& name);
// What the demo kernel `kernel` prints after the loader's console when it
// finds these boot arguments, Status and Config and its self-check passes.
std::string demo_report(byte_view kernel, const std::array<uint32_t, 4>& args, uint32_t status,
                        uint32_t config);

}  // namespace e2e
