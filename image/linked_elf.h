// Reads the loader as the cross linker produced it: the stored bytes of its
// loadable segments and its symbols.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image/bytes.h"

struct linked_segment {
    uint32_t address;  // p_vaddr
    byte_view bytes;   // the p_filesz bytes stored in the file
};

struct linked_elf {
    std::string name;
    std::vector<linked_segment> segments;
    std::map<std::string, uint32_t> symbols;  // every defined, named symbol

    // Throws when the link did not define `symbol`.
    uint32_t symbol(const std::string& symbol) const;
};

// Parses `file` (kept alive by the caller: the segments point into it).
// Throws "<name>: not a big-endian MIPS ELF file" for anything else, and on
// any header or table that lies outside the file.
linked_elf parse_linked_elf(byte_view file, const std::string& name);

// The stored bytes from `from` up to `to`, zero where no segment stores any.
// Throws when a segment stores bytes outside that range: they would be lost.
byte_buffer flat_image(const linked_elf& elf, uint32_t from, uint32_t to);
