// The loader's LZMA decoder: decodes raw LZMA data (the bytes after the
// 13-byte LZMA-alone header) in one pass straight into its final place. The
// output is its own dictionary. Decoding succeeds when the data codes
// exactly output_size bytes, or fewer followed by an end marker, and then
// ends cleanly (an end marker may also follow the last byte); a stream that
// codes more, or whose range coder does not end at zero, is a data error.
#pragma once

#include <stdint.h>

enum lzma_outcome : uint32_t { lzma_success = 0, lzma_data_error = 1 };

// probability_area: room for PROBABILITY_WORDS(lc + lp) words (start/
// memory_map.h), all overwritten. lc 0..8, lp 0..4, pb 0..4. Only
// output[0 .. p-1] is written, p <= output_size the final position; input is
// read only within [input, input + input_count). On a data error the bytes
// written so far stay in place.
lzma_outcome lzma_decode(uint32_t* probability_area, uint32_t lc, uint32_t lp, uint32_t pb,
                         const uint8_t* input, uint32_t input_count,
                         uint8_t* output, uint32_t output_size);
