// The boot firmware's view of an image file: the bytes to place in RAM, where,
// and the address to enter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/board.h"

namespace board {

// One piece of the image in RAM: file bytes [file_offset, file_offset +
// file_size), then zeros up to memory_size.
struct image_segment {
    uint32_t address = 0;          // as the file gives it (KSEG0/KSEG1 or physical)
    uint32_t file_offset = 0;
    uint32_t file_size = 0;
    uint32_t memory_size = 0;
};

// Every segment lies in RAM and no two overlap, so placing the image takes
// no memory beyond the file and the RAM.
struct loaded_image {
    std::vector<uint8_t> file;
    std::vector<image_segment> segments;
    uint32_t entry = 0;
};

// The whole file, read without ever holding more than max_size + 1 bytes.
// Throws board_error when it cannot be read or is longer than max_size;
// `limit` says what max_size stands for ("the RAM of ... bytes").
std::vector<uint8_t> read_file(const std::string& path, uint32_t max_size, const std::string& limit);

// An ELF32 big-endian MIPS executable: every PT_LOAD at its p_paddr, entry
// from e_entry. Read through libelf, independently of the project's writer.
loaded_image read_elf_image(const std::string& path, std::vector<uint8_t> file, uint32_t ram_size);

// format detect: ELF by its magic, anything else flat at load_address.
loaded_image read_image(const board_config& config);

// Where a segment lies in RAM (physical, end exclusive).
address_range physical_extent(const image_segment& segment);

// The bytes the image places contiguously from `address` upward: empty when
// it places nothing there.
address_range extent_from(const loaded_image& image, uint32_t address);

}  // namespace board
