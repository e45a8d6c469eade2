// Decodes arbitrary data with arbitrary lc, lp, pb and output size. Input:
// one properties byte (taken modulo 225), the output size as two bytes
// little-endian, then the range-coded data. Aborts when the decoder writes
// outside the output or the probability area, leaves a probability word
// uninitialised, or (under the sanitizers) reads outside its input.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>

#include "decode_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3)
    return 0;
  uint32_t properties = data[0] % 225;
  uint32_t lc = properties % 9;
  uint32_t lp = properties / 9 % 5;
  uint32_t pb = properties / 45;
  uint32_t output_size = data[1] | uint32_t(data[2]) << 8;
  static decode_harness harness;
  decode_run run = harness.run(lc, lp, pb, data + 3, size - 3, output_size);
  if (!run.output_guard_intact || !run.probability_guard_intact || !run.probabilities_valid)
    std::abort();
  return 0;
}
