// Real LZMA encoders used as oracles: xz's liblzma and the LZMA SDK 9.22
// encoder. Each returns the range-coded data only (what follows the 13-byte
// LZMA-alone header); failures throw std::runtime_error.
#pragma once

#include <stdint.h>

#include <vector>

using bytes = std::vector<uint8_t>;

// liblzma, raw LZMA1 with the size known: no end marker. lc + lp <= 4.
bytes liblzma_raw_encode(const bytes& input, uint32_t lc, uint32_t lp, uint32_t pb,
                         uint32_t dictionary_size = 1u << 23);
// liblzma's LZMA-alone encoder: a whole stream with "size unknown" in the
// header and an end marker; the exact size is written into the header.
bytes liblzma_alone_encode(const bytes& input, uint32_t lc, uint32_t lp, uint32_t pb,
                           uint32_t dictionary_size = 1u << 23);
// The LZMA SDK 9.22 encoder, any lc 0..8, lp 0..4, pb 0..4.
bytes sdk_encode(const bytes& input, uint32_t lc, uint32_t lp, uint32_t pb, bool end_marker,
                 uint32_t dictionary_size = 1u << 23);

inline constexpr uint32_t lzma_alone_header_size = 13;
