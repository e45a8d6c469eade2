// Small hand-made ELF32 big-endian MIPS executables, for images whose
// program headers a linker would never write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct elf_fixture_segment {
    uint32_t paddr = 0;
    uint32_t offset = 0;
    uint32_t filesz = 0;
    uint32_t memsz = 0;
};

// Each 0xEE byte of the data: 0xEEEEEEEE is a reserved instruction.
inline constexpr uint8_t data_byte = 0xEE;

// An ELF header, the program headers right after it (every one PT_LOAD) and
// `data_size` data bytes after them, for the segments to point into.
std::vector<uint8_t> mips_elf(uint32_t entry, const std::vector<elf_fixture_segment>& segments, uint32_t data_size);

// Writes bytes to a file named for this process and `name` in the test's
// temporary directory and returns its path.
std::string write_fixture(const std::string& name, const std::vector<uint8_t>& bytes);

// 92 bytes: one segment of 8 file bytes at 0x80060000 that claims 0xFFFFFFF0
// bytes of memory.
std::vector<uint8_t> elf_claiming_4_gib();

// Where the data of a one-segment mips_elf starts.
inline constexpr uint32_t one_segment_data_offset = 52 + 32;

// 40 segments of 64 MiB each, all at 0x80000000: each fits the default RAM,
// together they are 2.5 GiB.
std::vector<uint8_t> elf_of_overlapping_segments();
