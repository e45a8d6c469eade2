#include "decode_harness.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "start/memory_map.h"

namespace {
constexpr size_t guard_bytes = 64;
constexpr size_t guard_words = 16;
}  // namespace

decode_run run_decode(uint32_t lc, uint32_t lp, uint32_t pb, const uint8_t* data, size_t count,
                      uint32_t output_size, uint8_t marker)
{
  std::unique_ptr<uint8_t[]> input(new uint8_t[count ? count : 1]);
  if (count)
    std::memcpy(input.get(), data, count);

  std::vector<uint8_t> output(size_t(output_size) + guard_bytes, marker);

  const size_t words = PROBABILITY_WORDS(lc + lp);
  std::vector<uint32_t> area(words + 2 * guard_words, probability_marker);

  decode_run run;
  run.outcome = lzma_decode(area.data() + guard_words, lc, lp, pb, input.get(),
                            static_cast<uint32_t>(count), output.data(), output_size);

  run.output_guard_intact = std::all_of(output.begin() + output_size, output.end(),
                                        [marker](uint8_t b) { return b == marker; });
  output.resize(output_size);
  run.output = std::move(output);

  auto is_marker = [](uint32_t w) { return w == probability_marker; };
  run.probability_guard_intact =
      std::all_of(area.begin(), area.begin() + guard_words, is_marker) &&
      std::all_of(area.end() - guard_words, area.end(), is_marker);
  run.probabilities_valid =
      std::all_of(area.begin() + guard_words, area.end() - guard_words,
                  [](uint32_t w) { return w >= 31 && w <= 2017; });
  return run;
}
