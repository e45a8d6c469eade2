// The demo kernel's self-check, as demo/kernel.S computes it at run time:
// FNV-1a over the image's big-endian 32-bit words, the checksum word at
// offset 8 counted as 0. Shared by the stamping tool and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t demo_checksum_offset = 8;

// `size` is a multiple of 4.
inline uint32_t demo_checksum(const uint8_t* image, size_t size)
{
    uint32_t sum = 0x811C9DC5u;
    for (size_t i = 0; i < size; i += 4) {
        const uint32_t word = i == demo_checksum_offset
                                  ? 0
                                  : uint32_t{image[i]} << 24 | uint32_t{image[i + 1]} << 16 |
                                        uint32_t{image[i + 2]} << 8 | image[i + 3];
        sum = (sum ^ word) * 0x01000193u;
    }
    return sum;
}
