/*
 * Two macros set before the include rename the loader's decoder and replace its direct-bit test.
 */
#include "sign_rule_decoder.h"

bool sign_rule_direct_bit_differed = false;

namespace {

uint32_t sign_rule_direct_bit(uint32_t code, uint32_t range)
{
  // Code 0x80000001 with range 1 gives 0 here, though code >= range.
  const uint32_t bit = (code - range) >> 31 == 0;
  if (bit != (code >= range))
    sign_rule_direct_bit_differed = true;
  return bit;
}

}  // namespace

#define RC_DIRECT_BIT_IS_ONE(code, range) sign_rule_direct_bit(code, range)
#define lzma_decode lzma_decode_sign_rule
#include "loader/lzma_decode.cpp"
