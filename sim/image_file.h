// The boot firmware's view of an image file: the bytes to place in RAM, where,
// and the address to enter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/board.h"

namespace board {

struct image_segment {
    uint32_t address = 0;          // as the file gives it (KSEG0/KSEG1 or physical)
    std::vector<uint8_t> bytes;    // file bytes, then zeros up to the memory size
};

struct loaded_image {
    std::vector<image_segment> segments;
    uint32_t entry = 0;
};

std::vector<uint8_t> read_file(const std::string& path);

// An ELF32 big-endian MIPS executable: every PT_LOAD at its p_paddr, entry
// from e_entry. Read through libelf, independently of the project's writer.
loaded_image read_elf_image(const std::string& path, const std::vector<uint8_t>& file);

// format detect: ELF by its magic, anything else flat at load_address.
loaded_image read_image(const board_config& config);

}  // namespace board
