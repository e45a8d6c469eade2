/*
 * Decodes a 32-bit big-endian MIPS ELF file by reading its fields at fixed byte offsets, so the
 * host's own byte order plays no part. parse_linked_elf checks the identification bytes, then
 * gathers the loadable segments and after them the symbols; checked_table bounds each table before
 * an entry of it is read. flat_image later copies the gathered segments into one contiguous
 * buffer, placed by address, so the file's bytes must still be alive at that point.
 */
#include "image/linked_elf.h"

#include <elf.h>

#include <algorithm>
#include <cstdio>

#include "image/error.h"

namespace {

std::string hex32(uint32_t value) {
    // "0x", eight digits and the terminating null make 11.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// `count` entries of `entry_size` bytes from `offset` on.
struct table {
    size_t offset, entry_size, count;
    size_t entry(size_t index) const { return offset + index * entry_size; }
};

// The table, checked to lie inside the file and to have entries of at least
// `min_entry` bytes.
table checked_table(byte_view file, const std::string& name, const char* what, uint64_t offset,
                    uint64_t entry_size, uint64_t count, uint64_t min_entry) {
    // An empty table may state an entry size of 0, so the size matters only when there are
    // entries.
    if (count != 0 && entry_size < min_entry)
        throw image_error(name + ": " + what + " entries of " + std::to_string(entry_size) + " bytes are too short");
    // Testing the offset first keeps the subtraction from wrapping. In a file of 100 bytes, a
    // table at 60 with 3 entries of 16 needs 48 bytes where 40 remain, and throws.
    if (offset > file.size() || entry_size * count > file.size() - offset)
        throw image_error(name + ": " + what + " lies outside the file");
    return {static_cast<size_t>(offset), static_cast<size_t>(entry_size), static_cast<size_t>(count)};
}

}  // namespace

uint32_t linked_elf::symbol(const std::string& symbol) const {
    auto found = symbols.find(symbol);
    if (found == symbols.end()) throw image_error(name + ": the link defines no symbol " + symbol);
    return found->second;
}

linked_elf parse_linked_elf(byte_view file, const std::string& name) {
    // The length test comes first: the reads after it, and those of the header fields below, rely
    // on a full ELF header being there.
    if (file.size() < sizeof(Elf32_Ehdr) || file[EI_MAG0] != ELFMAG0 || file[EI_MAG1] != ELFMAG1 ||
        file[EI_MAG2] != ELFMAG2 || file[EI_MAG3] != ELFMAG3 || file[EI_CLASS] != ELFCLASS32 ||
        file[EI_DATA] != ELFDATA2MSB || read_be16(file, 18) != EM_MIPS)
        throw image_error(name + ": not a big-endian MIPS ELF file");

    linked_elf elf{name, {}, {}};
    // Bytes 28, 42 and 44 of the header hold the table's offset, entry size and entry count.
    const table programs = checked_table(file, name, "program header table", read_be32(file, 28),
                                         read_be16(file, 42), read_be16(file, 44), sizeof(Elf32_Phdr));
    for (size_t i = 0; i < programs.count; ++i) {
        const size_t at = programs.entry(i);
        if (read_be32(file, at) != PT_LOAD) continue;
        const uint32_t offset = read_be32(file, at + 4), filesz = read_be32(file, at + 16);
        if (offset > file.size() || filesz > file.size() - offset)
            throw image_error(name + ": segment " + std::to_string(i) + " lies outside the file");
        // A segment without stored bytes, such as one of zeroed variables only, is dropped.
        // flat_image therefore never tests its address, and it may lie outside the image.
        if (filesz != 0) elf.segments.push_back({read_be32(file, at + 8), file.subspan(offset, filesz)});
    }

    const table sections = checked_table(file, name, "section header table", read_be32(file, 32),
                                         read_be16(file, 46), read_be16(file, 48), sizeof(Elf32_Shdr));
    for (size_t i = 0; i < sections.count; ++i) {
        const size_t at = sections.entry(i);
        if (read_be32(file, at + 4) != SHT_SYMTAB) continue;
        // For a symbol table this field is the index of the section that holds its names; it must
        // be in range before it is used to find an entry.
        const uint32_t link = read_be32(file, at + 24);
        if (link >= sections.count) throw image_error(name + ": symbol table names no string table");
        const size_t strings_at = sections.entry(link);
        const table strings = checked_table(file, name, "string table", read_be32(file, strings_at + 16), 1,
                                            read_be32(file, strings_at + 20), 1);
        const uint32_t entry_size = read_be32(file, at + 36);
        // An entry size of 0 gives a count of 0, which avoids the division and passes as an empty
        // table. A partial last entry is ignored: 40 bytes of 16-byte entries count as 2.
        const table symbols = checked_table(file, name, "symbol table", read_be32(file, at + 16), entry_size,
                                            entry_size ? read_be32(file, at + 20) / entry_size : 0,
                                            sizeof(Elf32_Sym));
        for (size_t s = 0; s < symbols.count; ++s) {
            const size_t sym = symbols.entry(s);
            const uint32_t name_offset = read_be32(file, sym);
            // Name offset 0 means no name, and SHN_UNDEF marks a reference without a definition;
            // neither gives an address to look up.
            if (name_offset == 0 || read_be16(file, sym + 14) == SHN_UNDEF) continue;
            if (name_offset >= strings.count) throw image_error(name + ": symbol name lies outside its string table");
            const auto first = file.begin() + static_cast<ptrdiff_t>(strings.offset + name_offset);
            // The search stops at the end of the string table, so a last name without a
            // terminating null cannot run on into other data.
            const auto last = std::find(first, file.begin() + static_cast<ptrdiff_t>(strings.offset + strings.count), 0);
            // A global symbol wins over a local one of the same name.
            std::string symbol_name(first, last);
            // emplace keeps an entry that is already there and insert_or_assign replaces it, so
            // the order of the symbols does not matter for this. Among locals of one name the
            // first stays, among the others the last.
            if (ELF32_ST_BIND(file[sym + 12]) == STB_LOCAL)
                elf.symbols.emplace(std::move(symbol_name), read_be32(file, sym + 4));
            else
                elf.symbols.insert_or_assign(std::move(symbol_name), read_be32(file, sym + 4));
        }
    }
    return elf;
}

byte_buffer flat_image(const linked_elf& elf, uint32_t from, uint32_t to) {
    // Needs from <= to, since the difference is unsigned.
    byte_buffer image(to - from, 0);
    for (const linked_segment& segment : elf.segments) {
        // In 64 bits the end cannot wrap: 0xFFFFFFF0 plus 0x20 bytes gives 0x100000010, which
        // fails the test below, where 32 bits would give 0x10.
        const uint64_t end = uint64_t{segment.address} + segment.bytes.size();
        if (segment.address < from || end > to)
            throw image_error(elf.name + ": the link stores bytes at " + hex32(segment.address) + " to " +
                              hex32(static_cast<uint32_t>(end)) + ", outside the image " + hex32(from) + " to " +
                              hex32(to));
        // With `from` 0x1000, a segment at 0x1040 lands at offset 0x40. Where segments overlap,
        // the later one overwrites the earlier.
        std::copy(segment.bytes.begin(), segment.bytes.end(), image.begin() + (segment.address - from));
    }
    return image;
}
