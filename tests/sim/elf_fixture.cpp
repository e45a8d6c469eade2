/*
 * Builds ELF images in memory, field by field in big-endian order, and writes them to files that
 * tests can boot. Segment values are copied unchecked, so an image can claim sizes or overlaps
 * that a loader has to refuse.
 */
#include "elf_fixture.h"

#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr uint32_t header_size = 52;
constexpr uint32_t program_header_size = 32;

void put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// High half first, which with put16 gives big-endian order.
void put32(std::vector<uint8_t>& out, uint32_t value)
{
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

}  // namespace

std::vector<uint8_t> mips_elf(uint32_t entry, const std::vector<elf_fixture_segment>& segments, uint32_t data_size)
{
    std::vector<uint8_t> out{0x7F, 'E', 'L', 'F', 1 /* 32-bit */, 2 /* big-endian */, 1 /* version */};
    out.resize(16, 0);
    put16(out, 2);   // ET_EXEC
    put16(out, 8);   // EM_MIPS
    put32(out, 1);   // EV_CURRENT
    put32(out, entry);
    put32(out, header_size);  // e_phoff
    put32(out, 0);            // e_shoff: no sections
    put32(out, 0);            // e_flags
    put16(out, header_size);
    put16(out, program_header_size);
    put16(out, static_cast<uint32_t>(segments.size()));
    put16(out, 40);           // e_shentsize
    put16(out, 0);            // e_shnum
    put16(out, 0);            // e_shstrndx
    // Offsets are written as given, so the caller has to allow for the headers: data starts at 52
    // + 32 * the number of segments.
    for (const elf_fixture_segment& s : segments) {
        put32(out, 1);        // PT_LOAD
        put32(out, s.offset);
        put32(out, s.paddr);  // p_vaddr
        put32(out, s.paddr);
        put32(out, s.filesz);
        put32(out, s.memsz);
        put32(out, 5);        // R + X
        put32(out, 4);        // p_align
    }
    out.resize(out.size() + data_size, data_byte);
    return out;
}

std::string write_fixture(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // ctest runs tests in parallel processes that share the directory.
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "." + name;
    // The temporary stream closes here, so the file is complete when its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<uint8_t> elf_claiming_4_gib()
{
    return mips_elf(0x80060000, {{0x80060000, one_segment_data_offset, 8, 0xFFFFFFF0}}, 8);
}

std::vector<uint8_t> elf_of_overlapping_segments()
{
    // No segment has file bytes, so the file is just 52 + 40 * 32 = 1332 bytes long.
    return mips_elf(0x80000000, std::vector<elf_fixture_segment>(40, {0x80000000, 0, 0, 64u << 20}), 0);
}
