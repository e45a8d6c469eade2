/*
 * Runs lzma_decode once and reports its result together with signs of stray writes. Marker values
 * surround the probabilities and follow the output, and are checked after the call. Both buffers
 * only grow and are reused, so each run refills the part it uses.
 */
#include "decode_harness.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "start/memory_map.h"

namespace {
constexpr size_t guard_bytes = 64;
constexpr size_t guard_words = 16;
}  // namespace

decode_run decode_harness::run(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data,
                               size_t count, uint32_t output_size, uint8_t marker)
{
  // Sized to the input, so a memory checker can notice reads past its end.
  std::unique_ptr<uint8_t[]> input(new uint8_t[count ? count : 1]);
  if (count)
    std::memcpy(input.get(), data, count);

  const size_t output_total = size_t(output_size) + guard_bytes;
  if (output_.size() < output_total)
    output_.resize(output_total);
  std::fill(output_.begin(), output_.begin() + output_total, marker);

  const size_t words = PROBABILITY_WORDS(lc + lp);
  const size_t area_total = words + 2 * guard_words;
  if (area_.size() < area_total)
    area_.resize(area_total);
  std::fill(area_.begin(), area_.begin() + area_total, probability_marker);

  decode_run run;
  run.outcome = lzma_decode(area_.data() + guard_words, lc, lp, pb, input.get(),
                            static_cast<uint32_t>(count), output_.data(), output_size);

  run.output_guard_intact =
      std::all_of(output_.begin() + output_size, output_.begin() + output_total,
                  [marker](uint8_t b) { return b == marker; });
  // Bytes the decoder did not write still hold the marker here.
  run.output.assign(output_.begin(), output_.begin() + output_size);

  auto is_marker = [](uint32_t w) { return w == probability_marker; };
  const auto area = area_.begin();
  run.probability_guard_intact =
      std::all_of(area, area + guard_words, is_marker) &&
      std::all_of(area + guard_words + words, area + area_total, is_marker);
  // With 11-bit probabilities and a shift of 5, updates stall at the ends: 31 >> 5 and (2048 -
  // 2017) >> 5 are both 0.
  run.probabilities_valid = std::all_of(area + guard_words, area + guard_words + words,
                                        [](uint32_t w) { return w >= 31 && w <= 2017; });
  return run;
}
