// The reader of the linked loader, on ELF files from the wrapper writer (a
// valid big-endian MIPS executable) and on damaged copies of them.
#include "image/linked_elf.h"

#include <gtest/gtest.h>

#include <string>

#include "image/elf_wrapper.h"
#include "image/error.h"

namespace {

// A 4-byte image: .symtab at 0x1004, section headers at 0x10D8.
const byte_buffer image = {0xDE, 0xAD, 0xBE, 0xEF};
// These offsets hold only while the image is 4 bytes long. A fifth byte would move .symtab to
// 0x1008 and the section headers to 0x10DC, and the damage below would then hit other fields.
constexpr size_t symtab_at = 0x1004;
constexpr size_t section_headers_at = 0x10D8;
// Skips two headers of 40 bytes, the null section and .text, to reach the one for .symtab.
constexpr size_t symtab_header_at = section_headers_at + 2 * 40;

TEST(linked_elf, reads_segments_and_symbols) {
    const byte_buffer file = elf_wrapper_bytes(image);
    const linked_elf elf = parse_linked_elf(file, "wrapper");
    ASSERT_EQ(elf.segments.size(), 1u);
    EXPECT_EQ(elf.segments[0].address, 0x80060000u);
    EXPECT_TRUE(byte_buffer(elf.segments[0].bytes.begin(), elf.segments[0].bytes.end()) == image);
    // The file has six symbols, but the null symbol and the section symbol have no name and must
    // not appear in the map.
    const std::map<std::string, uint32_t> symbols = {{"startup", 0x80060000},
                                                     {"_binary_loader_bin_size", 4},
                                                     {"_binary_loader_bin_start", 0x80060000},
                                                     {"_binary_loader_bin_end", 0x80060004}};
    EXPECT_EQ(elf.symbols, symbols);
    EXPECT_EQ(elf.symbol("_binary_loader_bin_size"), 4u);
    // An unknown name has to throw; a default of 0 would pass for an address.
    EXPECT_THROW(elf.symbol("payload_end"), image_error);
}

// The local section symbol renamed to "startup" with another value: the
// global one must still be the one found.
TEST(linked_elf, prefers_a_global_symbol_over_a_local_of_the_same_name) {
    byte_buffer file = elf_wrapper_bytes(image);
    const uint8_t local_named_startup[] = {0, 0, 0, 1, 0x12, 0x34, 0x56, 0x78};
    // Entry 1 of the table gets name offset 1, which is "startup", and value 0x12345678. Its info
    // byte stays 0x03, so it is still local, and it stands before the global entry: a reader that
    // takes the first match would return 0x12345678.
    std::copy(std::begin(local_named_startup), std::end(local_named_startup), file.begin() + symtab_at + 16);
    EXPECT_EQ(parse_linked_elf(file, "wrapper").symbol("startup"), 0x80060000u);
}

struct damage_case {
    const char* name;
    size_t offset;               // where the damage starts
    std::vector<uint8_t> bytes;  // what it writes there; none: the file is cut at offset
    const char* error;           // a part of the message
};

void PrintTo(const damage_case& c, std::ostream* out) { *out << c.name; }

// Several rows sit right at a boundary. A cut at 51 is one byte short of the 52-byte header.
// Section headers at 0x10D9 need 200 bytes and end at 0x11A1, one past the file's 0x11A0. Name
// offset 81 is the first one outside the 81-byte string table. String table index 9 exceeds the
// file's five sections. Offset 68 is the segment's file size, raised to 0x100000.
const damage_case damage_cases[] = {
    {"not_elf", 0, {0x7E}, "wrapper: not a big-endian MIPS ELF file"},
    {"elf64", 4, {2}, "wrapper: not a big-endian MIPS ELF file"},
    {"little_endian", 5, {1}, "wrapper: not a big-endian MIPS ELF file"},
    {"x86", 18, {0, 3}, "wrapper: not a big-endian MIPS ELF file"},
    {"shorter_than_its_header", 51, {}, "wrapper: not a big-endian MIPS ELF file"},
    {"program_headers_past_the_end", 28, {0xFF, 0xFF, 0xFF, 0x00}, "program header table lies outside the file"},
    {"program_header_entries_too_short", 42, {0, 16}, "program header table entries of 16 bytes are too short"},
    {"segment_past_the_end", 68, {0x00, 0x10, 0x00, 0x00}, "segment 0 lies outside the file"},
    {"section_headers_past_the_end", 32, {0x00, 0x00, 0x10, 0xD9}, "section header table lies outside the file"},
    {"symbol_table_without_strings", symtab_header_at + 24, {0, 0, 0, 9}, "symbol table names no string table"},
    {"symbol_table_past_the_end", symtab_header_at + 20, {0, 1, 0, 0}, "symbol table lies outside the file"},
    {"symbol_name_past_its_strings", symtab_at + 32, {0, 0, 0, 81}, "symbol name lies outside its string table"},
};

class damaged_elf : public testing::TestWithParam<damage_case> {};

TEST_P(damaged_elf, is_refused_with_a_clear_error) {
    const damage_case& c = GetParam();
    // Every case starts from a fresh valid file, so the one change is the only cause of the error.
    byte_buffer file = elf_wrapper_bytes(image);
    if (c.bytes.empty())
        file.resize(c.offset);
    else
        std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<ptrdiff_t>(c.offset));
    try {
        parse_linked_elf(file, "wrapper");
        // Reached only if nothing was thrown; an exception other than image_error is not caught
        // and fails the test as well.
        FAIL() << "the damaged file was accepted";
    } catch (const image_error& error) {
        EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(damage, damaged_elf, testing::ValuesIn(damage_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(flat_image, places_each_segment_and_zeroes_what_none_stores) {
    const byte_buffer first = {1, 2, 3}, second = {4, 5};
    // The segments cover offsets 0 to 2 and 5 to 6, so offsets 3, 4 and 7 must come out as zeros.
    // The end address is exclusive, which gives 8 bytes in all.
    const linked_elf elf{"linked", {{0x81800000, first}, {0x81800005, second}}, {}};
    EXPECT_EQ(flat_image(elf, 0x81800000, 0x81800008), (byte_buffer{1, 2, 3, 0, 0, 4, 5, 0}));
}

struct outside_case {
    const char* name;
    uint32_t address;
};

void PrintTo(const outside_case& c, std::ostream* out) { *out << c.name; }

// A segment that starts before the image, ends after it, or lies past it.
const outside_case outside_cases[] = {
    {"before", 0x817FFFFF},
    {"across_the_end", 0x81800007},
    {"after", 0x81800010},
};

class segment_outside_image : public testing::TestWithParam<outside_case> {};

TEST_P(segment_outside_image, is_refused_rather_than_lost) {
    // Two bytes let a segment lie half inside. From 0x817FFFFF the second byte falls on the
    // image's first address, and from 0x81800007 the second falls on the exclusive end 0x81800008.
    // Both must be refused, not clipped.
    const byte_buffer bytes = {7, 7};
    const linked_elf elf{"linked", {{GetParam().address, bytes}}, {}};
    try {
        flat_image(elf, 0x81800000, 0x81800008);
        FAIL() << "stored bytes outside the image were dropped";
    } catch (const image_error& error) {
        // Only the fixed start of the message is matched, as the address after it differs from
        // case to case.
        EXPECT_NE(std::string(error.what()).find("linked: the link stores bytes at"), std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(segments, segment_outside_image, testing::ValuesIn(outside_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
