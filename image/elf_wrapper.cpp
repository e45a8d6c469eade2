/*
 * Builds a 32-bit big-endian MIPS executable around the image, in memory and from front to back.
 * elf_wrapper_bytes computes the table offsets first, because the header at the front names the
 * section headers at the end, and then appends each part. Nothing is patched afterwards, so the
 * order of the append calls must match the computed offsets, and the count and name constants must
 * match what is appended.
 */
#include "image/elf_wrapper.h"

#include <elf.h>

#include <string_view>

#include "start/memory_map.h"

namespace {

constexpr uint32_t elf_header_size = 52;
constexpr uint32_t program_header_size = 32;
constexpr uint32_t symbol_size = 16;
constexpr uint32_t section_header_size = 40;
constexpr uint16_t symbol_count = 6;
constexpr uint16_t section_count = 5;
constexpr uint32_t segment_alignment = 0x1000;

// The values follow the order of the append_section_header calls; index 0 is the empty entry that
// ELF requires first.
enum section_index : uint16_t { text_index = 1, symtab_index, strtab_index, shstrtab_index };

// Each table is one string literal: the embedded NULs are part of it.
constexpr std::string_view strtab{
    "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0", 81};
// Each name offset points just past a NUL: startup takes bytes 1 to 7 and its NUL byte 8, so the
// next name starts at 9. A name of another length moves those after it and changes the literal's
// explicit length, 81.
constexpr uint32_t name_startup = 1;
constexpr uint32_t name_bin_size = 9;
constexpr uint32_t name_bin_start = 33;
constexpr uint32_t name_bin_end = 58;

constexpr std::string_view shstrtab{"\0.symtab\0.strtab\0.shstrtab\0.text\0", 33};
constexpr uint32_t name_symtab = 1;
constexpr uint32_t name_strtab = 9;
constexpr uint32_t name_shstrtab = 17;
constexpr uint32_t name_text = 27;

// Local symbols must precede global ones, and the symbol table's info field holds the index of the
// first global: entries 0 and 1 are local.
constexpr uint32_t first_global_symbol = 2;

// Kept in ELF order, the order in which append_section_header writes them: ten words make the 40
// bytes of section_header_size.
struct section_fields {
    uint32_t name, type, flags, address, offset, size, link, info, alignment, entry_size;
};

void append_section_header(byte_buffer& out, const section_fields& s) {
    for (uint32_t field : {s.name, s.type, s.flags, s.address, s.offset, s.size, s.link, s.info,
                           s.alignment, s.entry_size})
        append_be32(out, field);
}

void append_symbol(byte_buffer& out, uint32_t name, uint32_t value, unsigned binding, unsigned type,
                   uint16_t section) {
    append_be32(out, name);
    append_be32(out, value);
    append_be32(out, 0);  // size
    // Binding goes in the high four bits, type in the low four: a global symbol without a type
    // gives 0x10.
    out.push_back(static_cast<uint8_t>(binding << 4 | type));
    out.push_back(0);  // other
    append_be16(out, section);
}

void append_text(byte_buffer& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

byte_buffer elf_wrapper_bytes(byte_view image) {
    const auto image_size = static_cast<uint32_t>(image.size());
    // Rounded up to a multiple of 4, to match the zeros appended after the image. A 10-byte image
    // puts the symbols at 4108, the strings at 4204, the section names at 4285 and the section
    // headers at 4320.
    const uint32_t symtab_offset = (elf_image_offset + image_size + 3) & ~3u;
    const uint32_t strtab_offset = symtab_offset + symbol_count * symbol_size;
    const uint32_t shstrtab_offset = strtab_offset + static_cast<uint32_t>(strtab.size());
    const uint32_t section_headers_offset = (shstrtab_offset + static_cast<uint32_t>(shstrtab.size()) + 3) & ~3u;

    byte_buffer out;
    out.reserve(section_headers_offset + section_count * section_header_size);

    for (uint8_t ident : {uint8_t{ELFMAG0}, uint8_t{ELFMAG1}, uint8_t{ELFMAG2}, uint8_t{ELFMAG3}, uint8_t{ELFCLASS32}, uint8_t{ELFDATA2MSB},
                          uint8_t{EV_CURRENT}, uint8_t{ELFOSABI_SYSV}})
        out.push_back(ident);
    out.resize(EI_NIDENT, 0);  // ABI version and padding
    append_be16(out, ET_EXEC);
    append_be16(out, EM_MIPS);
    append_be32(out, EV_CURRENT);
    append_be32(out, LOAD_ADDRESS);  // e_entry: `startup`, the image's first byte
    append_be32(out, elf_header_size);
    append_be32(out, section_headers_offset);
    append_be32(out, 0);  // e_flags
    append_be16(out, elf_header_size);
    append_be16(out, program_header_size);
    append_be16(out, 1);
    append_be16(out, section_header_size);
    append_be16(out, section_count);
    append_be16(out, shstrtab_index);

    // p_paddr is the KSEG0 load address as well: the firmware loads by it.
    for (uint32_t field : {uint32_t{PT_LOAD}, elf_image_offset, uint32_t{LOAD_ADDRESS}, uint32_t{LOAD_ADDRESS},
                           image_size, image_size, uint32_t{PF_R | PF_X}, segment_alignment})
        append_be32(out, field);

    // The headers take 52 + 32 = 84 bytes; zeros fill the gap so that the image lands at
    // elf_image_offset.
    out.resize(elf_image_offset, 0);
    out.insert(out.end(), image.begin(), image.end());
    append_zeros_to_alignment(out, 4);

    append_symbol(out, 0, 0, STB_LOCAL, STT_NOTYPE, SHN_UNDEF);
    append_symbol(out, 0, LOAD_ADDRESS, STB_LOCAL, STT_SECTION, text_index);
    append_symbol(out, name_startup, LOAD_ADDRESS, STB_GLOBAL, STT_NOTYPE, text_index);
    // The value is the size itself, not an address, so the symbol is absolute and belongs to no
    // section.
    append_symbol(out, name_bin_size, image_size, STB_GLOBAL, STT_NOTYPE, SHN_ABS);
    append_symbol(out, name_bin_start, LOAD_ADDRESS, STB_GLOBAL, STT_NOTYPE, text_index);
    append_symbol(out, name_bin_end, LOAD_ADDRESS + image_size, STB_GLOBAL, STT_NOTYPE, text_index);
    append_text(out, strtab);
    append_text(out, shstrtab);
    append_zeros_to_alignment(out, 4);

    append_section_header(out, {});
    append_section_header(out, {name_text, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, LOAD_ADDRESS,
                                elf_image_offset, image_size, 0, 0, 1, 0});
    append_section_header(out, {name_symtab, SHT_SYMTAB, 0, 0, symtab_offset, symbol_count * symbol_size,
                                strtab_index, first_global_symbol, 4, symbol_size});
    append_section_header(out, {name_strtab, SHT_STRTAB, 0, 0, strtab_offset,
                                static_cast<uint32_t>(strtab.size()), 0, 0, 1, 0});
    append_section_header(out, {name_shstrtab, SHT_STRTAB, 0, 0, shstrtab_offset,
                                static_cast<uint32_t>(shstrtab.size()), 0, 0, 1, 0});
    return out;
}
