// Runs an LZMA decoder (lzma_decode, or a test build of it) on copies of its
// input and output in guarded buffers: the input in a heap block of exactly
// its size (so AddressSanitizer sees any read past it), the output and the
// probability area between marker bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "loader/lzma_decode.h"

inline constexpr uint8_t output_marker = 0xA5;
inline constexpr uint32_t probability_marker = 0x5A5A5A5Au;

using lzma_decoder = lzma_outcome (*)(uint32_t* probability_area, uint32_t lc, uint32_t lp, uint32_t pb,
                                      const uint8_t* input, uint32_t input_count, uint8_t* output,
                                      uint32_t output_size);

struct decode_check {
  lzma_outcome outcome;
  bool output_guard_intact;        // nothing written after output_size
  bool probability_guard_intact;   // nothing written around the area
  bool probabilities_valid;        // every word of the area in 31..2017
};

struct decode_run : decode_check {
  std::vector<uint8_t> output;     // all output_size bytes, written or not
};

// Keeps its buffers from one run to the next (the fuzzer decodes millions of
// times); every run refills the markers it checks, over what that run's
// output size and lc + lp let the decoder reach.
class decode_harness {
 public:
  explicit decode_harness(lzma_decoder decoder = lzma_decode) : decoder_(decoder) {}

  // The output stays in output() until the next call.
  decode_check decode(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data, size_t count,
                      uint32_t output_size, uint8_t marker = output_marker);
  const uint8_t* output() const { return output_.data(); }

  decode_run run(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data, size_t count,
                 uint32_t output_size, uint8_t marker = output_marker);

 private:
  lzma_decoder decoder_;
  std::vector<uint32_t> area_;
  std::vector<uint8_t> output_;
};

inline decode_run run_decode(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data,
                             size_t count, uint32_t output_size, uint8_t marker = output_marker)
{
  return decode_harness().run(lc, lp, pb, data, count, output_size, marker);
}

inline decode_run run_decode(uint32_t lc, uint32_t lp, uint32_t pb,
                             const std::vector<uint8_t>& data, uint32_t output_size,
                             uint8_t marker = output_marker)
{
  return run_decode(lc, lp, pb, data.data(), data.size(), output_size, marker);
}
