// Byte-order helpers for the image files: every multi-byte field is read and
// written one byte at a time, in the order its format defines.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <span>
#include <vector>

using byte_buffer = std::vector<uint8_t>;
using byte_view = std::span<const uint8_t>;

inline void append_be16(byte_buffer& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline void append_be32(byte_buffer& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline void append_le32(byte_buffer& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 24));
}

inline void append_le64(byte_buffer& out, uint64_t value) {
    append_le32(out, static_cast<uint32_t>(value));
    append_le32(out, static_cast<uint32_t>(value >> 32));
}

// Zero bytes up to the next multiple of `alignment` (a power of two).
inline void append_zeros_to_alignment(byte_buffer& out, size_t alignment) {
    out.resize((out.size() + alignment - 1) & ~(alignment - 1), 0);
}

// The readers expect the caller to have checked that the field lies inside `bytes`.
inline uint16_t read_be16(byte_view bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

inline uint32_t read_be32(byte_view bytes, size_t offset) {
    return uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 |
           uint32_t{bytes[offset + 2]} << 8 | uint32_t{bytes[offset + 3]};
}

inline uint32_t read_le32(byte_view bytes, size_t offset) {
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
           uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

inline uint64_t read_le64(byte_view bytes, size_t offset) {
    return uint64_t{read_le32(bytes, offset)} | uint64_t{read_le32(bytes, offset + 4)} << 32;
}
