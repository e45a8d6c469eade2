// The payload: an LZMA-alone stream, a 13-byte header then the range-coded
// data, compressed from the kernel or taken ready-made.
#pragma once

#include <string>

#include "image/bytes.h"

inline constexpr size_t payload_header_size = 13;
// lc + 9 lp + 45 pb for lc <= 8, lp <= 4, pb <= 4.
inline constexpr unsigned properties_limit = 225;

struct payload_header {
    uint8_t properties;
    uint32_t dictionary_size;
    uint64_t uncompressed_size;
    // Meaningful only while properties < properties_limit.
    unsigned lc() const { return properties % 9; }
    unsigned lp() const { return properties / 9 % 5; }
    unsigned pb() const { return properties / 45; }
};

// The header of `payload`; throws when the payload is shorter than it.
payload_header parse_payload_header(byte_view payload, const std::string& name);

// Why mkimage refuses the header, or empty when it is sound: what the loader
// refuses at boot (a properties byte of 225 or more, a size whose low 32 bits
// are 0 or above the kernel size limit), and a size of 4 GiB or more, whose
// high word the loader ignores. The text says which of the two it is.
std::string payload_header_problem(const payload_header& header);

// Throws unless `size` is a kernel size the memory map holds.
void check_kernel_size(uint64_t size, const std::string& name);

// The kernel as an LZMA-alone stream: lc 1, lp 2, pb 2, 8 MiB dictionary, the
// exact length in the header and no end marker. Deterministic.
byte_buffer compress_kernel(byte_view kernel);
