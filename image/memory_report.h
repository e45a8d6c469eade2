// The memory map of a linked image: each region with its addresses and size,
// and the RAM that the boot needs.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "image/payload.h"

// Region bounds taken from the linked loader's symbols.
struct image_layout {
    uint32_t code_end;  // also the start of the messages
    uint32_t payload_start;
    uint32_t payload_end;
    uint32_t variables_start;
    uint32_t variables_end;
    uint32_t stack_top;
};

struct memory_region {
    std::string name;
    uint64_t from, to;  // 64 bits: a refused header's kernel region may end past 4 GiB
};

struct memory_map {
    std::vector<memory_region> regions;
    // Physical RAM from address 0 that the boot touches: up to the end of the
    // probability area, or of the stack when the header has no valid lc + lp.
    uint32_t ram_needed;
};

memory_map image_memory_map(const image_layout& layout, const payload_header& header);

void print_memory_map(std::ostream& out, const memory_map& map);
