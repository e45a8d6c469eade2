// The ELF wrapper against its layout, field by field: every value below is
// written out as a number rather than derived from the writer's constants.
#include "image/elf_wrapper.h"

#include <gtest/gtest.h>

#include <string>


namespace {

// Wraps filler images of several lengths with elf_wrapper_bytes and checks the whole file in file
// order: ELF header, program header, zero fill, image, symbol table, the two string tables,
// section headers. A layout_case row holds the offsets and file length expected for one image
// length; the parts between them have fixed sizes. The file length is asserted before anything is
// read, because be32, be16 and all_zero index the buffer without a bounds check.
struct layout_case {
    uint32_t image_size;
    uint32_t symtab_offset;
    uint32_t strtab_offset;
    uint32_t shstrtab_offset;
    uint32_t section_headers_offset;
    uint32_t file_size;
};

// GoogleTest finds this by argument type and prints it for a failing case instead of the raw bytes
// of the struct.
void PrintTo(const layout_case& c, std::ostream* out) { *out << "image of " << c.image_size << " bytes"; }

// Image lengths 1 to 5 cover each fill before .symtab (3, 2, 1, 0, 3 bytes);
// the last row is an image of 5,032,056 bytes, a realistic kernel's.
const layout_case layout_cases[] = {
    {1, 0x1004, 0x1064, 0x10B5, 0x10D8, 0x11A0},
    {2, 0x1004, 0x1064, 0x10B5, 0x10D8, 0x11A0},
    {3, 0x1004, 0x1064, 0x10B5, 0x10D8, 0x11A0},
    {4, 0x1004, 0x1064, 0x10B5, 0x10D8, 0x11A0},
    {5, 0x1008, 0x1068, 0x10B9, 0x10DC, 0x11A4},
    {0x4CC878, 0x4CD878, 0x4CD8D8, 0x4CD929, 0x4CD94C, 5036564},
};

// Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more does not shift
// into the sign bit of an int.
uint32_t be32(const byte_buffer& file, size_t at) {
    return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 | file[at + 3];
}
uint32_t be16(const byte_buffer& file, size_t at) { return uint32_t{file[at]} << 8 | file[at + 1]; }

// The range is half-open and an empty one passes: a 4-byte image has its fill from 0x1004 to
// 0x1004.
bool all_zero(const byte_buffer& file, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (file[i] != 0) return false;
    return true;
}

class elf_wrapper_layout : public testing::TestWithParam<layout_case> {};

TEST_P(elf_wrapper_layout, matches_the_file_table_byte_for_byte) {
    const layout_case& c = GetParam();
    // 0xA5 filler with a distinct first and last byte: a shifted or clipped
    // copy shows.
    byte_buffer image(c.image_size, 0xA5);
    image.front() = 0x3C;
    // For the 1-byte image this overwrites the 0x3C just written, as the first and last byte are
    // the same one.
    image.back() = 0x5A;
    const byte_buffer file = elf_wrapper_bytes(image);
    // Has to be an ASSERT: with a shorter file the reads below would run past the buffer.
    ASSERT_EQ(file.size(), c.file_size);

    // After the magic come class 1 (32-bit), data 2 (big-endian) and version 1.
    const byte_buffer ident = {0x7F, 'E', 'L', 'F', 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(byte_buffer(file.begin(), file.begin() + 16), ident);
    EXPECT_EQ(be16(file, 16), 2u);             // e_type ET_EXEC
    EXPECT_EQ(be16(file, 18), 8u);             // e_machine EM_MIPS
    EXPECT_EQ(be32(file, 20), 1u);             // e_version
    EXPECT_EQ(be32(file, 24), 0x80060000u);    // e_entry
    EXPECT_EQ(be32(file, 28), 52u);            // e_phoff
    EXPECT_EQ(be32(file, 32), c.section_headers_offset);
    EXPECT_EQ(be32(file, 36), 0u);             // e_flags
    EXPECT_EQ(be16(file, 40), 52u);            // e_ehsize
    EXPECT_EQ(be16(file, 42), 32u);            // e_phentsize
    EXPECT_EQ(be16(file, 44), 1u);             // e_phnum
    EXPECT_EQ(be16(file, 46), 40u);            // e_shentsize
    EXPECT_EQ(be16(file, 48), 5u);             // e_shnum
    EXPECT_EQ(be16(file, 50), 4u);             // e_shstrndx

    // One PT_LOAD entry with flags 5, read and execute. Its eight words start at 52, the e_phoff
    // checked above, and end at 84, where the zero fill begins.
    const uint32_t program_header[] = {1, 0x1000, 0x80060000, 0x80060000, c.image_size, c.image_size, 5, 0x1000};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(be32(file, 52 + 4 * i), program_header[i]) << "program header word " << i;

    EXPECT_TRUE(all_zero(file, 84, 0x1000));
    EXPECT_EQ(byte_buffer(file.begin() + 0x1000, file.begin() + 0x1000 + c.image_size), image);
    // A 1-byte image ends at 0x1001, so three zero bytes must follow up to .symtab at 0x1004.
    EXPECT_TRUE(all_zero(file, 0x1000 + c.image_size, c.symtab_offset));

    struct symbol {
        uint32_t name, value, size;
        uint8_t info, other;
        uint16_t section;
    };
    // Info 0x03 is a local section symbol and 0x10 a global one. Section 0xFFF1 marks the image
    // size as an absolute value that no relocation of .text would move. The names are offsets into
    // strtab below: "startup" takes bytes 1 to 7 and its NUL byte 8, so the next name starts at 9.
    const symbol symbols[] = {
        {0, 0, 0, 0x00, 0, 0},
        {0, 0x80060000, 0, 0x03, 0, 1},
        {1, 0x80060000, 0, 0x10, 0, 1},
        {9, c.image_size, 0, 0x10, 0, 0xFFF1},
        {33, 0x80060000, 0, 0x10, 0, 1},
        {58, 0x80060000 + c.image_size, 0, 0x10, 0, 1},
    };
    for (size_t i = 0; i < 6; ++i) {
        const size_t at = c.symtab_offset + 16 * i;
        EXPECT_EQ(be32(file, at), symbols[i].name) << "symbol " << i;
        EXPECT_EQ(be32(file, at + 4), symbols[i].value) << "symbol " << i;
        EXPECT_EQ(be32(file, at + 8), symbols[i].size) << "symbol " << i;
        EXPECT_EQ(file[at + 12], symbols[i].info) << "symbol " << i;
        EXPECT_EQ(file[at + 13], symbols[i].other) << "symbol " << i;
        EXPECT_EQ(be16(file, at + 14), symbols[i].section) << "symbol " << i;
    }

    // The length is passed because the text contains NULs; without it the string would end at the
    // first one and be empty.
    const std::string strtab("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0", 81);
    const std::string shstrtab("\0.symtab\0.strtab\0.shstrtab\0.text\0", 33);
    EXPECT_EQ(std::string(file.begin() + c.strtab_offset, file.begin() + c.strtab_offset + 81), strtab);
    EXPECT_EQ(std::string(file.begin() + c.shstrtab_offset, file.begin() + c.shstrtab_offset + 33), shstrtab);
    EXPECT_TRUE(all_zero(file, c.shstrtab_offset + 33, c.section_headers_offset));

    // The first word is the name's offset in shstrtab, so .text is 27. For .symtab, 96 bytes are
    // six entries of 16, link 3 is the index of .strtab, and info 2 is the index of the first
    // global symbol, after the null and section symbols.
    const uint32_t sections[5][10] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {27, 1, 6, 0x80060000, 0x1000, c.image_size, 0, 0, 1, 0},
        {1, 2, 0, 0, c.symtab_offset, 96, 3, 2, 4, 16},
        {9, 3, 0, 0, c.strtab_offset, 81, 0, 0, 1, 0},
        {17, 3, 0, 0, c.shstrtab_offset, 33, 0, 0, 1, 0},
    };
    for (size_t s = 0; s < 5; ++s)
        for (size_t f = 0; f < 10; ++f)
            EXPECT_EQ(be32(file, c.section_headers_offset + 40 * s + 4 * f), sections[s][f])
                << "section " << s << " field " << f;
}

// The image size becomes part of the test name, and names must be unique, so two rows may not
// share a size.
INSTANTIATE_TEST_SUITE_P(image_sizes, elf_wrapper_layout, testing::ValuesIn(layout_cases),
                         [](const auto& info) { return "image_size_" + std::to_string(info.param.image_size); });

}  // namespace
