// Decodes arbitrary data with arbitrary lc, lp, pb and output size, with the
// loader's decoder, its build with LzmaDec's direct-bit rule and LzmaDec
// 9.22, and aborts when what differential_oracle.h demands does not hold:
// a write outside the output or the probability area, a probability word
// left uninitialised, a verdict or a byte on which the decoders differ, or
// (under the sanitizers) a read outside the input.
//
// Input: the properties byte (taken modulo 225), two salt bytes, the output
// size as two bytes little-endian, then the range-coded data.
//
// A run costs about what its probability area costs, which doubles with
// every step of lc + lp, so large areas are drawn as rarely as they cost:
// lc + lp = k stands only for inputs whose hash (FNV-1a over everything
// after the properties byte) has its low k bits 0; for the others lc and lp
// are 0. Any mutation draws anew; the salt lets a seed keep its lc and lp.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "differential_oracle.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < fuzz_header_size)
    return 0;
  const fuzz_parameters p = fuzz_parameters_of(data, size);
  static differential_oracle oracle;
  const std::string problem =
      oracle.check(p.lc, p.lp, p.pb, data + fuzz_header_size, size - fuzz_header_size, p.output_size);
  if (!problem.empty()) {
    std::fprintf(stderr, "lc %u lp %u pb %u, output size %u: %s\n", p.lc, p.lp, p.pb, p.output_size,
                 problem.c_str());
    std::abort();
  }
  return 0;
}
