/*
 * Turns the addresses of a linked image and its payload header into a list of regions and a RAM
 * requirement, and prints both as a table. The regions from code to stack adjoin, each starting
 * where the one before ends, while the loaded image spans as many bytes as code through payload at
 * another address.
 */
#include "image/memory_report.h"

#include <cstdio>
#include <ostream>

#include "start/memory_map.h"

namespace {

constexpr uint32_t kseg0_base = 0x80000000;

// Text beyond 95 characters is cut off.
std::string formatted(const char* format, auto... values) {
    char text[96];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

memory_map image_memory_map(const image_layout& layout, const payload_header& header) {
    memory_map map;
    map.regions = {
        {"image as loaded", LOAD_ADDRESS, LOAD_ADDRESS + (layout.payload_end - LINK_ADDRESS)},
        {"code", LINK_ADDRESS, layout.code_end},
        {"messages", layout.code_end, layout.payload_start},
        {"payload", layout.payload_start, layout.payload_end},
        {"gap", layout.payload_end, layout.variables_start},
        {"variables", layout.variables_start, layout.variables_end},
        {"stack", layout.variables_end, layout.stack_top},
    };
    uint32_t ram_end = layout.stack_top;
    // lc and lp mean nothing for an invalid properties byte, so the area is then left out.
    // Otherwise it starts at the stack top and takes 4 bytes a word.
    if (header.properties < properties_limit) {
        ram_end = layout.stack_top + 4 * PROBABILITY_WORDS(header.lc() + header.lp());
        map.regions.push_back({"probability area", layout.stack_top, ram_end});
    }
    map.regions.push_back({"kernel region", KERNEL_LOAD_ADDRESS, KERNEL_LOAD_ADDRESS + header.uncompressed_size});
    // kseg0 maps physical memory from 0 upwards, so an end of 0x80200000 means 0x200000 bytes, or
    // 2 MiB.
    map.ram_needed = ram_end - kseg0_base;
    return map;
}

void print_memory_map(std::ostream& out, const memory_map& map) {
    out << "region            from        to          bytes\n";
    for (const memory_region& region : map.regions)
        out << formatted("%-16s  0x%08llX  0x%08llX  %llu\n", region.name.c_str(),
                         static_cast<unsigned long long>(region.from), static_cast<unsigned long long>(region.to),
                         static_cast<unsigned long long>(region.to - region.from));
    out << formatted("RAM needed: 0x%08X bytes (%u)\n", map.ram_needed, map.ram_needed);
}
