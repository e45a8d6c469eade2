// The loader's decoder built a second time, as lzma_decode_sign_rule, with
// LzmaDec's rule for a direct bit (1 when code - range has its sign bit
// clear) in place of the loader's (1 when code >= range). The build notes
// every direct bit that comes out otherwise than the loader's rule would
// have made it; up to the first such bit the two builds decode alike.
#pragma once

#include <stdint.h>

#include "loader/lzma_decode.h"

lzma_outcome lzma_decode_sign_rule(uint32_t* probability_area, uint32_t lc, uint32_t lp, uint32_t pb,
                                   const uint8_t* input, uint32_t input_count, uint8_t* output,
                                   uint32_t output_size);

// Set by lzma_decode_sign_rule at such a bit; callers clear it before a run.
extern bool sign_rule_direct_bit_differed;
